// The container layout, written and read byte for byte.
#include <gtest/gtest.h>

#include "backup/backup.h"
#include "backup/file_system.h"
#include "case_name.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// A one-volume archive titled "T" holding C:\a.txt ("abc", 2004-01-01
// 12:00:00) in one stored block.
const std::vector<std::uint8_t> kExample = {
    0x01, 0x00, 0x00, 0x00, 0x54, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00,
    0x00, 0x43, 0x3A, 0x5C, 0x61, 0x2E, 0x74, 0x78, 0x74, 0x00, 0x60, 0x21, 0x30, 0x45, 0x43, 0x32,
    0x00, 0xFD, 0xFF, 0xFF, 0xFF, 0x61, 0x62, 0x63, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr std::int32_t kExampleDate = 0x30216000;

std::string ExampleBytes() { return std::string(kExample.begin(), kExample.end()); }

class WriterLayoutTest : public ::testing::TestWithParam<backup::TCompressionLevel> {};

TEST_P(WriterLayoutTest, WritesTheExampleFollowedByItsFileList) {
  TempDir dir;
  WriteFileBytes(dir.Path("a.txt"), "abc");
  SetFileDate(dir.Path("a.txt"), kExampleDate);
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetBackupTitle("T");
  archive.SetCompressionLevel(GetParam());
  ASSERT_TRUE(archive.Backup({{dir.Path("a.txt"), "C:\\a.txt"}}, dir.Path("x.0")));

  // "abc" and the list do not get smaller compressed, so every level stores them.
  const std::string example = ExampleBytes();
  const std::string expected =
      example.substr(0, example.size() - 4) +
      ArchiveBytes().Entry("FILE:LIST", kExampleDate).Data("C:\\a.txt\r\n").End().Bytes();
  EXPECT_EQ(ReadFileBytes(dir.Path("x.0")), expected);
}

INSTANTIATE_TEST_SUITE_P(Levels, WriterLayoutTest,
                         ::testing::Values(backup::clNone, backup::clFastest, backup::clDefault,
                                           backup::clMax));

TEST(Reader, RestoresTheExample) {
  TempDir dir;
  WriteFileBytes(dir.Path("x.0"), kExample);
  FakeUi ui;
  backup::TBackupFile archive(ui);
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  EXPECT_EQ(ListFiles(dir.Path("out")), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")), "abc");
  EXPECT_EQ(backup::FileAge(dir.Path("out/a.txt")), kExampleDate);
  EXPECT_TRUE(ui.errors.empty());
}

// Archives the format allows, each with the files a restore must leave.
struct LayoutCase {
  const char* name;
  std::string bytes;
  std::vector<std::pair<std::string, std::string>> files;
};

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, RestoresWhatTheLayoutHolds) {
  const LayoutCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir.Path("x.0"), c.bytes);
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetRestoreFullPath(true);
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  std::vector<std::string> names;
  for (const auto& [name, content] : c.files) {
    names.push_back(name);
    EXPECT_EQ(ReadFileBytes(dir.Path("out/" + name)), content) << name;
  }
  EXPECT_EQ(ListFiles(dir.Path("out")), names);
  EXPECT_TRUE(ui.errors.empty());
}

const std::string kBig(16384, 'z');
// More than the reader takes in its first reads, and than its largest read.
const std::string kLongTitle(40000, 'T');
const std::string kHuge = RandomBytes(600000, 5);

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutTest,
    ::testing::Values(
        LayoutCase{"NoFiles", ArchiveBytes().Header("T", 0).End().Bytes(), {}},
        LayoutCase{"EmptyTitle",
                   ArchiveBytes().Header("", 1).File("C:\\a", "a").End().Bytes(),
                   {{"a", "a"}}},
        LayoutCase{"TitleLongerThanTheFirstRead",
                   ArchiveBytes().Header(kLongTitle, 1).File("C:\\a", "a").End().Bytes(),
                   {{"a", "a"}}},
        LayoutCase{"FileOverManyReads",
                   ArchiveBytes()
                       .Header("T", 600001)
                       .File("C:\\huge", kHuge)
                       .File("C:\\after", "a")
                       .End()
                       .Bytes(),
                   {{"after", "a"}, {"huge", kHuge}}},
        LayoutCase{"NegativeNameLengthIsAFourByteRecord",
                   ArchiveBytes().Header("T", 1).Int(-5).Int(-1).File("C:\\a", "a").End().Bytes(),
                   {{"a", "a"}}},
        LayoutCase{"EmptyFile",
                   ArchiveBytes().Header("T", 0).Entry("C:\\e").Signature().EndData().End().Bytes(),
                   {{"e", ""}}},
        LayoutCase{"FullStoredBlock",
                   ArchiveBytes()
                       .Header("T", 16384)
                       .Entry("C:\\s")
                       .Signature()
                       .Stored(kBig)
                       .EndData()
                       .End()
                       .Bytes(),
                   {{"s", kBig}}},
        LayoutCase{"CompressedBlockOfExactlyTheLimit",
                   ArchiveBytes()
                       .Header("T", 16384)
                       .Entry("C:\\z")
                       .Signature()
                       .Compressed(kBig)
                       .EndData()
                       .End()
                       .Bytes(),
                   {{"z", kBig}}},
        // deflate's own stored blocks, as level 0 writes them
        LayoutCase{"StoredStreamInsideZlib",
                   ArchiveBytes()
                       .Header("T", 16000)
                       .Entry("C:\\z")
                       .Signature()
                       .Compressed(kBig.substr(0, 16000), 0)
                       .EndData()
                       .End()
                       .Bytes(),
                   {{"z", kBig.substr(0, 16000)}}},
        LayoutCase{"MixedBlocks",
                   ArchiveBytes()
                       .Header("T", 9)
                       .Entry("C:\\d\\m")
                       .Signature()
                       .Stored("abc")
                       .Compressed("def")
                       .Stored("ghi")
                       .EndData()
                       .End()
                       .Bytes(),
                   {{"d/m", "abcdefghi"}}},
        LayoutCase{"FileListIsNeverExtracted",
                   ArchiveBytes()
                       .Header("T", 1)
                       .File("C:\\a", "a")
                       .File("FILE:LIST", "C:\\a")
                       .End()
                       .Bytes(),
                   {{"a", "a"}}},
        LayoutCase{"NothingAfterTheEndIsRead",
                   ArchiveBytes().Header("T", 1).File("C:\\a", "a").End().Raw("garbage").Bytes(),
                   {{"a", "a"}}}),
    CaseName());

struct SignatureCase {
  const char* name;
  std::string signature;
};

class SignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTest, OnlyEc2AndAZeroByteIsValid) {
  TempDir dir;
  ArchiveBytes()
      .Header("T", 3)
      .Entry("C:\\a.txt")
      .Raw(GetParam().signature)
      .Stored("abc")
      .EndData()
      .End()
      .Save(dir.Path("x.0"));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  // Written: the file fails and the run reports it.
  const RestoreOutcome outcome = RestoreRecordingErrors(archive, dir.Path("x.0"), dir.Path("out"));
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.codes, std::vector<std::int32_t>{1});
  // Skipped: the archive as a whole is rejected.
  archive.SetRestoreMode(backup::rmExisting);
  backup::RemoveFile(dir.Path("out/a.txt"));
  try {
    archive.Restore(dir.Path("x.0"), dir.Path("out"));
    ADD_FAILURE() << "no exception";
  } catch (const backup::EBackupFile& e) {
    EXPECT_STREQ(e.what(), "Invalid archive type");
  }
}

INSTANTIATE_TEST_SUITE_P(Bad, SignatureTest,
                         ::testing::Values(SignatureCase{"NoZero", "EC2X"},
                                           SignatureCase{"Lowercase", std::string("ec2\0", 4)},
                                           SignatureCase{"Short", std::string("EC\0\0", 4)},
                                           SignatureCase{"Other", "PK\x03\x04"}),
                         CaseName());

}  // namespace
