// What Backup reads as a file to pack: with FollowSourceLinks off (as setuparc
// pack runs unless told to follow links) only a plain file, never through a
// link at its own name, never a FIFO, which would block the open, or a device.
#include <gtest/gtest.h>

#include <filesystem>

#include "backup/backup.h"
#include "case_name.h"
#include "test_support.h"

#ifndef _WIN32
#include <sys/stat.h>

namespace {

using namespace testing_support;

struct SourceCase {
  const char* name;
  // Makes src/item from the plain file src/plain.txt.
  void (*make)(const TempDir& dir);
  bool follow_links;
  const char* error;  // empty: packed
};

void PlainFile(const TempDir& dir) {
  fs::copy_file(U8Path(dir.Path("src/plain.txt")), U8Path(dir.Path("src/item")));
}
void LinkToFile(const TempDir& dir) {
  fs::create_symlink(U8Path(dir.Path("src/plain.txt")), U8Path(dir.Path("src/item")));
}
void Fifo(const TempDir& dir) { ASSERT_EQ(::mkfifo(dir.Path("src/item").c_str(), 0644), 0); }
void LinkToDevice(const TempDir& dir) {
  fs::create_symlink("/dev/zero", U8Path(dir.Path("src/item")));
}

class PackSourceTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(PackSourceTest, ReadsOnlyWhatItIsAllowedTo) {
  const SourceCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir.Path("src/plain.txt"), "plain content");
  c.make(dir);
  FakeUi ui;
  backup::TBackupFile writer(ui);
  writer.SetFollowSourceLinks(c.follow_links);
  const std::vector<backup::TBackupItem> items = {{dir.Path("src/item"), "C:\\item"}};
  std::string error;
  try {
    writer.Backup(items, dir.Path("x.0"));
  } catch (const backup::Exception& e) {
    error = e.what();
  }
  if (std::string(c.error).empty()) {
    EXPECT_EQ(error, "");
    backup::TBackupFile reader(ui);
    ASSERT_TRUE(reader.Restore(dir.Path("x.0"), dir.Path("out")));
    EXPECT_EQ(ReadFileBytes(dir.Path("out/item")), "plain content");
  } else {
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_NE(error.find(dir.Path("src/item")), std::string::npos) << error;
    EXPECT_FALSE(PathExists(dir.Path("x.0")));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PackSourceTest,
    ::testing::Values(SourceCase{"PlainFile", PlainFile, false, ""},
                      SourceCase{"LinkToFile", LinkToFile, false, "followed only when asked"},
                      SourceCase{"LinkToFileFollowed", LinkToFile, true, ""},
                      SourceCase{"Fifo", Fifo, false, "not a plain file"},
                      SourceCase{"LinkToDevice", LinkToDevice, false, "followed only when asked"}),
    CaseName());

}  // namespace
#endif
