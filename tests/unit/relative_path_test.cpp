// Folders given relative to the working directory, as a publisher types them
// for setuparc: made and restored into on both systems alike.
#include <gtest/gtest.h>

#include <algorithm>

#include "backup/backup.h"
#include "backup/file_system.h"
#include "backup/path_rules.h"
#include "case_name.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// Runs the test inside a fresh folder and goes back afterwards.
class InTempDir {
 public:
  InTempDir() : previous_(fs::current_path()) { fs::current_path(U8Path(dir_.Path())); }
  ~InTempDir() { fs::current_path(previous_); }
  InTempDir(const InTempDir&) = delete;
  InTempDir& operator=(const InTempDir&) = delete;

  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  fs::path previous_;
};

struct RelativeCase {
  const char* name;
  std::string dir;  // '/' between folders; the platform's delimiter is also tried
};

class RelativeFolderTest : public ::testing::TestWithParam<RelativeCase> {};

TEST_P(RelativeFolderTest, ForceDirectoriesMakesEveryLevel) {
  InTempDir here;
  std::string dir = GetParam().dir;
  std::replace(dir.begin(), dir.end(), '/', backup::kPathDelim);
  backup::ForceDirectories(backup::IncludeTrailingDelimiter(dir));
  EXPECT_TRUE(backup::DirectoryExists(dir));
  EXPECT_TRUE(fs::is_directory(U8Path(here.dir().Path(GetParam().dir))));
}

TEST_P(RelativeFolderTest, RestoreWritesBelowIt) {
  InTempDir here;
  ArchiveBytes().Header("T", 3).File("C:\\k\\a.txt", "abc").End().Save(here.dir().Path("x.0"));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetRestoreFullPath(true);
  EXPECT_TRUE(archive.Restore("x.0", GetParam().dir));
  EXPECT_EQ(ListFiles(here.dir().Path(GetParam().dir)), std::vector<std::string>{"k/a.txt"});
  EXPECT_TRUE(ui.errors.empty());
}

// Short names were once taken for roots ("C:") and long ones never got their
// first folder made on Windows.
INSTANTIATE_TEST_SUITE_P(Names, RelativeFolderTest,
                         ::testing::Values(RelativeCase{"OneLetter", "x"},
                                           RelativeCase{"TwoLetters", "ab"},
                                           RelativeCase{"Word", "out"},
                                           RelativeCase{"Nested", "ab/c/def"},
                                           RelativeCase{"Turkish", "çıktı/ğ"}),
                         CaseName());

}  // namespace
