// Restore failures: what the run returns, reports and leaves on disk.
#include <gtest/gtest.h>

#include "backup/backup.h"
#include "backup/file_system.h"
#include "case_name.h"
#include "test_support.h"

namespace {

using namespace testing_support;

const std::string kGood = ArchiveBytes().File("C:\\a.txt", "abc").Bytes();

std::string WithGoodFirst(const ArchiveBytes& rest) {
  return ArchiveBytes().Header("T", 10).Raw(kGood).Raw(rest.Bytes()).Bytes();
}

const std::string kBlock(16384, 'q');

// Failures that end the run with an error code: the first file stays.
struct FailedRunCase {
  const char* name;
  std::string archive;
  std::int32_t code;
  std::vector<std::string> files;  // below the destination afterwards
};

class FailedRunTest : public ::testing::TestWithParam<FailedRunCase> {};

TEST_P(FailedRunTest, ReportsOnceAndKeepsWhatWasWritten) {
  const FailedRunCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir.Path("x.0"), c.archive);
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetRestoreFullPath(true);
  EXPECT_FALSE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  // Without an OnError handler the engine's own error box shows the text.
  EXPECT_EQ(ui.errors, std::vector<std::string>{backup::TBackupFile::ErrorText(c.code)});
  EXPECT_EQ(ListFiles(dir.Path("out")), c.files);
  EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")), "abc");
  // Nothing may land beside the destination.
  EXPECT_EQ(ListFiles(dir.Path()).size(), c.files.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedRunTest,
    ::testing::Values(
        FailedRunCase{
            "WrongSignatureInWrittenFile",
            WithGoodFirst(
                ArchiveBytes().Entry("C:\\b.txt").Raw("EC2X").Stored("b").EndData().End()),
            1,
            {"a.txt", "b.txt"}},
        FailedRunCase{
            "ArchiveEndsInsideAWrittenFile",
            WithGoodFirst(ArchiveBytes().Entry("C:\\b.txt").Signature().Int(-10).Raw("bb")),
            1,
            {"a.txt", "b.txt"}},
        FailedRunCase{"CorruptDeflateData",
                      WithGoodFirst(ArchiveBytes()
                                        .Entry("C:\\b.txt")
                                        .Signature()
                                        .Int(6)
                                        .Raw("\x78\x9C\xFF\xFF\xFF\xFF")
                                        .EndData()
                                        .End()),
                      6,
                      {"a.txt", "b.txt"}},
        // A stream cut short would silently lose content.
        FailedRunCase{"ZlibStreamEndsEarly",
                      WithGoodFirst(ArchiveBytes()
                                        .Entry("C:\\b.txt")
                                        .Signature()
                                        .Int(8)
                                        .Raw(ArchiveBytes().Compressed(kBlock).Bytes().substr(4, 8))
                                        .EndData()
                                        .End()),
                      6,
                      {"a.txt", "b.txt"}},
        FailedRunCase{
            "BlockLongerThanTheLimit",
            WithGoodFirst(
                ArchiveBytes().Entry("C:\\b.txt").Signature().Stored(kBlock + "q").EndData().End()),
            1,
            {"a.txt", "b.txt"}},
        FailedRunCase{
            "MostNegativeBlockLength",
            WithGoodFirst(
                ArchiveBytes().Entry("C:\\b.txt").Signature().Int(INT32_MIN).EndData().End()),
            1,
            {"a.txt", "b.txt"}},
        FailedRunCase{"BlockInflatingPastTheLimit",
                      WithGoodFirst(ArchiveBytes()
                                        .Entry("C:\\b.txt")
                                        .Signature()
                                        .Compressed(kBlock + "q")
                                        .EndData()
                                        .End()),
                      1,
                      {"a.txt", "b.txt"}},
        FailedRunCase{
            "NameClimbingOut",
            WithGoodFirst(
                ArchiveBytes().File("C:\\..\\evil.txt", "x").File("C:\\later.txt", "x").End()),
            1,
            {"a.txt"}},
        FailedRunCase{"NameClimbingOutDeeper",
                      WithGoodFirst(ArchiveBytes().File("C:\\d\\..\\..\\..\\evil.txt", "x").End()),
                      1,
                      {"a.txt"}},
        FailedRunCase{"NameWithSlashes",
                      WithGoodFirst(ArchiveBytes().File("C:/../evil.txt", "x").End()),
                      1,
                      {"a.txt"}},
        FailedRunCase{"NameWithAnotherDrive",
                      WithGoodFirst(ArchiveBytes().File("C:\\D:\\evil.txt", "x").End()),
                      1,
                      {"a.txt"}},
        // a.txt is a file, so the folder a.txt cannot be made
        FailedRunCase{"FolderThatCannotBeCreated",
                      WithGoodFirst(ArchiveBytes().File("C:\\a.txt\\b.txt", "x").End()),
                      1,
                      {"a.txt"}},
        FailedRunCase{"NameWithoutFileName",
                      WithGoodFirst(ArchiveBytes().File("C:\\d\\", "x").End()),
                      1,
                      {"a.txt"}}),
    CaseName());

TEST(FailedRun, BlockInflatingPastTheLimitWritesNothingOfIt) {
  TempDir dir;
  WriteFileBytes(
      dir.Path("x.0"),
      WithGoodFirst(
          ArchiveBytes().Entry("C:\\b.txt").Signature().Compressed(kBlock + "q").EndData().End()));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  EXPECT_FALSE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  EXPECT_EQ(ReadFileBytes(dir.Path("out/b.txt")), "");
}

TEST(FailedRun, FileThatCannotBeCreated) {
  TempDir dir;
  ArchiveBytes().Header("T", 3).File("C:\\a.txt", "abc").End().Save(dir.Path("x.0"));
  backup::ForceDirectories(dir.Path("out/a.txt"));  // a folder where the file should go
  FakeUi ui;
  backup::TBackupFile archive(ui);
  const RestoreOutcome outcome = RestoreRecordingErrors(archive, dir.Path("x.0"), dir.Path("out"));
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.codes, std::vector<std::int32_t>{1});
  EXPECT_TRUE(ui.errors.empty());  // OnError took the report
}

// A target that takes fewer bytes than it is given, as a full disk does.
class FullDisk : public backup::TMemoryStream {
 public:
  explicit FullDisk(std::size_t room) : room_(room) {}
  std::size_t Write(const void* buffer, std::size_t count) override {
    const std::size_t n = std::min(count, room_);
    room_ -= n;
    return TMemoryStream::Write(buffer, n);
  }

 private:
  std::size_t room_;
};

TEST(FailedRun, ShortWriteIsAnErrorNotSuccess) {
  const std::string data = ArchiveBytes().Data(std::string(100, 'd')).Bytes();
  backup::TMemoryStream source(std::vector<std::uint8_t>(data.begin(), data.end()));
  FullDisk target(40);
  FakeUi ui;
  backup::TBackupFile archive(ui);
  EXPECT_THROW(archive.RestoreFileData(source, &target, true), backup::EWriteError);
}

#ifndef _WIN32
TEST(FailedRun, FullDiskEndsTheRunWithCannotReadFile) {
  TempDir dir;
  ArchiveBytes().Header("T", 3).File("C:\\a.txt", "abc").End().Save(dir.Path("x.0"));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.OnRestoreFile = [](backup::TBackupFile&, std::string& file, std::int32_t, bool&) {
    file = "/dev/full";
  };
  const RestoreOutcome outcome = RestoreRecordingErrors(archive, dir.Path("x.0"), dir.Path("out"));
  EXPECT_FALSE(outcome.result);
  EXPECT_EQ(outcome.codes, std::vector<std::int32_t>{1});
}
#endif

// Failures that leave Restore as exceptions.
struct ThrowCase {
  const char* name;
  std::string archive;
  std::string message;
  backup::TRestoreMode mode;
};

class ThrowingRunTest : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(ThrowingRunTest, RaisesWithItsMessage) {
  const ThrowCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir.Path("x.0"), c.archive);
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetRestoreMode(c.mode);
  std::vector<std::int32_t> codes;
  archive.OnError = [&](backup::TBackupFile&, std::int32_t code, const std::string&) {
    codes.push_back(code);
  };
  try {
    archive.Restore(dir.Path("x.0"), dir.Path("out"));
    ADD_FAILURE() << "no exception";
  } catch (const backup::Exception& e) {
    EXPECT_EQ(e.what(), c.message);
  }
  EXPECT_TRUE(codes.empty());
  EXPECT_TRUE(ui.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ThrowingRunTest,
    ::testing::Values(ThrowCase{"EmptyFile", "", "Cannot read archive", backup::rmAll},
                      ThrowCase{"NegativeTitleLength",
                                ArchiveBytes().Int(-1).Int(0).Int(0).End().Bytes(),
                                "Cannot read archive", backup::rmAll},
                      ThrowCase{"TitleLongerThanTheFile",
                                ArchiveBytes().Int(0x7FFFFFFF).Int(0).Int(0).End().Bytes(),
                                "Cannot read archive", backup::rmAll},
                      // Within the name limit, so read, not passed over.
                      ThrowCase{"TitleLongerThanWhatIsLeft",
                                ArchiveBytes().Int(1 << 20).Raw("T").Int(3).Int(0).End().Bytes(),
                                "Cannot read archive", backup::rmAll},
                      ThrowCase{"HeaderCutShort", ArchiveBytes().Int(1).Raw("T").Int(3).Bytes(),
                                "Cannot read archive", backup::rmAll},
                      ThrowCase{"NoEndOfArchive", ArchiveBytes().Header("T", 3).Raw(kGood).Bytes(),
                                "Stream read error", backup::rmAll},
                      ThrowCase{"NameLongerThanTheFile",
                                ArchiveBytes().Header("T", 3).Int(0x7FFFFFF0).Raw("C:\\x").Bytes(),
                                "Stream read error", backup::rmAll},
                      ThrowCase{"NameLongerThanWhatIsLeft",
                                ArchiveBytes().Header("T", 3).Int(1 << 20).Raw("C:\\x").Bytes(),
                                "Stream read error", backup::rmAll},
                      ThrowCase{"SkippedFileEndsEarly",
                                ArchiveBytes()
                                    .Header("T", 3)
                                    .Entry("C:\\a.txt")
                                    .Signature()
                                    .Int(-100)
                                    .Raw("ab")
                                    .Bytes(),
                                "Stream read error", backup::rmExisting},
                      ThrowCase{"WrongSignatureInSkippedFile",
                                ArchiveBytes()
                                    .Header("T", 3)
                                    .Entry("C:\\a.txt")
                                    .Raw("EC2X")
                                    .Stored("abc")
                                    .EndData()
                                    .End()
                                    .Bytes(),
                                "Invalid archive type", backup::rmExisting},
                      ThrowCase{"OversizedBlockInSkippedFile",
                                ArchiveBytes()
                                    .Header("T", 3)
                                    .Entry("C:\\a.txt")
                                    .Signature()
                                    .Int(16385)
                                    .Raw(std::string(16385, 'x'))
                                    .EndData()
                                    .End()
                                    .Bytes(),
                                "Invalid archive type", backup::rmExisting},
                      ThrowCase{"VolumeMarkerBeforeAnyFile",
                                ArchiveBytes().Header("T", 3).Marker("002").Bytes(),
                                "Invalid archive type", backup::rmAll},
                      ThrowCase{"VolumeNumberNotDecimal",
                                ArchiveBytes().Header("T", 3).Raw(kGood).Marker("0A2").Bytes(),
                                "Invalid archive type", backup::rmAll},
                      ThrowCase{"VolumeNumberTooShort",
                                ArchiveBytes().Header("T", 3).Raw(kGood).Marker("2").Bytes(),
                                "Invalid archive type", backup::rmAll}),
    CaseName());

TEST(ThrowingRun, NoDestinationAndNoFolderInTheName) {
  TempDir dir;
  ArchiveBytes().Header("T", 3).File("a.txt", "abc").End().Save(dir.Path("x.0"));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  try {
    archive.Restore(dir.Path("x.0"), "");
    ADD_FAILURE() << "no exception";
  } catch (const backup::EInOutError& e) {
    EXPECT_STREQ(e.what(), "Unable to create directory");
  }
}

TEST(MissingArchive, ReturnsFalseAndShowsNothing) {
  TempDir dir;
  FakeUi ui;
  backup::TBackupFile archive(ui);
  int events = 0;
  archive.OnProgress = [&](backup::TBackupFile&, const std::string&, backup::TPercentage, bool&) {
    ++events;
  };
  archive.OnError = [&](backup::TBackupFile&, std::int32_t, const std::string&) { ++events; };
  EXPECT_FALSE(archive.Restore(dir.Path("missing.0"), dir.Path("out")));
  EXPECT_EQ(events, 0);
  EXPECT_TRUE(ui.errors.empty());
  EXPECT_FALSE(PathExists(dir.Path("out")));
}

TEST(FailedRun, FinalProgressIsHundredAfterAFailure) {
  TempDir dir;
  WriteFileBytes(dir.Path("x.0"),
                 WithGoodFirst(ArchiveBytes().Entry("C:\\b.txt").Raw("EC2X").EndData().End()));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  std::vector<std::pair<std::string, int>> calls;
  archive.OnProgress = [&](backup::TBackupFile&, const std::string& file, backup::TPercentage p,
                           bool&) { calls.emplace_back(file, p); };
  EXPECT_FALSE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), std::make_pair(std::string(), 100));
}

}  // namespace
