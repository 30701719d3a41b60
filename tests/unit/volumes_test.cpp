// Archives over several volumes: the request for each volume, and files that
// continue from one volume into the next.
#include <gtest/gtest.h>

#include "backup/backup.h"
#include "backup/file_system.h"
#include "case_name.h"
#include "test_support.h"

namespace {

using namespace testing_support;

const std::int32_t kDate = PackedDate(2009, 9, 9, 9, 9, 10);

// a.txt runs over three volumes; b.txt follows it in the third.
struct ThreeVolumes {
  explicit ThreeVolumes(const TempDir& dir, const std::string& first_signature = "EC2")
      : first(dir.Path("x.0")), second(dir.Path("x.002")), third(dir.Path("x.003")) {
    ArchiveBytes()
        .Header("T", 18)
        .Entry("C:\\a.txt", kDate)
        .Data("part1")
        .Marker("002")
        .Save(first);
    ArchiveBytes()
        .Raw(first_signature + std::string(1, '\0'))
        .Stored("part2")
        .EndData()
        .Marker("003")
        .Save(second);
    ArchiveBytes().Data("part3").File("C:\\b.txt", "bbb", kDate).End().Save(third);
  }
  std::string first, second, third;
};

TEST(Volumes, FileAcrossThreeVolumesWithOnNeedDisk) {
  TempDir dir;
  ThreeVolumes volumes(dir);
  FakeUi ui;
  backup::TBackupFile archive(ui);
  std::vector<int> disks;
  archive.OnNeedDisk = [&](backup::TBackupFile&, std::uint16_t disk, bool&) {
    disks.push_back(disk);
  };
  std::vector<int> percents;
  archive.OnProgress = [&](backup::TBackupFile&, const std::string&, backup::TPercentage p, bool&) {
    percents.push_back(p);
  };
  int restored = 0;
  archive.OnFileRestored = [&](backup::TBackupFile&, std::string&,
                               std::unique_ptr<backup::TFileStream>&) { ++restored; };
  EXPECT_TRUE(archive.Restore(volumes.first, dir.Path("out")));
  EXPECT_EQ(disks, (std::vector<int>{2, 3}));
  EXPECT_TRUE(ui.volume_requests.empty());
  EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")), "part1part2part3");
  EXPECT_EQ(ReadFileBytes(dir.Path("out/b.txt")), "bbb");
  EXPECT_EQ(backup::FileAge(dir.Path("out/a.txt")), kDate);
  // Once per part of a.txt, once for b.txt.
  EXPECT_EQ(restored, 4);
  // The written bytes add up over the volumes: 5, 10, 15 and 18 of 18.
  EXPECT_EQ(percents, (std::vector<int>{27, 27, 55, 55, 83, 83, 100, 100, 100}));
}

// Every volume, the first included, is read from what the handler gives,
// never opened again by name: what is at the names once handed over is never
// read. A refused continuation ends the run there, with nothing of that
// volume written and no error of the engine's own; a refused first volume is
// a missing archive.
TEST(Volumes, OpenVolumeHandlerGivesEveryVolumeTheRunReads) {
  for (const std::string refused : {"", "third", "first"}) {
    TempDir dir;
    ThreeVolumes volumes(dir);
    FakeUi ui;
    ui.answer_volume = [] { return true; };
    backup::TBackupFile archive(ui);
    std::vector<std::string> opened;
    archive.OnOpenVolume = [&](backup::TBackupFile&,
                               const std::string& volume) -> std::unique_ptr<backup::TStream> {
      opened.push_back(volume);
      if ((refused == "third" && volume == volumes.third) ||
          (refused == "first" && volume == volumes.first)) {
        return nullptr;
      }
      const std::string bytes = ReadFileBytes(volume);
      // Whatever takes the name now is not what the run reads.
      WriteFileBytes(volume, "not an archive");
      return std::make_unique<backup::TMemoryStream>(
          std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    };
    const bool restored = archive.Restore(volumes.first, dir.Path("out"));
    EXPECT_EQ(restored, refused.empty()) << refused;
    EXPECT_TRUE(ui.errors.empty()) << refused;
    if (refused == "first") {
      EXPECT_EQ(opened, (std::vector<std::string>{volumes.first}));
      EXPECT_FALSE(backup::FileExists(dir.Path("out/a.txt")));
      continue;
    }
    EXPECT_EQ(opened, (std::vector<std::string>{volumes.first, volumes.second, volumes.third}));
    EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")),
              refused.empty() ? "part1part2part3" : "part1part2");
    EXPECT_EQ(backup::FileExists(dir.Path("out/b.txt")), refused.empty());
  }
}

TEST(Volumes, RequestsEveryVolumeInTheBoxAlsoWhenItIsThere) {
  TempDir dir;
  ThreeVolumes volumes(dir);
  FakeUi ui;
  ui.answer_volume = [] { return true; };
  backup::TBackupFile archive(ui);
  EXPECT_TRUE(archive.Restore(volumes.first, dir.Path("out")));
  EXPECT_EQ(ui.volume_requests,
            (std::vector<std::string>{"Please insert disk 2 and click OK to continue.",
                                      "Please insert disk 3 and click OK to continue."}));
  EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")), "part1part2part3");
}

TEST(Volumes, AsksAgainUntilTheVolumeIsThere) {
  TempDir dir;
  ThreeVolumes volumes(dir);
  const std::string held = ReadFileBytes(volumes.second);
  backup::RemoveFile(volumes.second);
  FakeUi ui;
  ui.answer_volume = [&] {
    // The user inserts the disk only on the second request.
    if (ui.volume_requests.size() == 2) WriteFileBytes(volumes.second, held);
    return true;
  };
  backup::TBackupFile archive(ui);
  EXPECT_TRUE(archive.Restore(volumes.first, dir.Path("out")));
  EXPECT_EQ(ui.volume_requests.size(), 3u);
  EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")), "part1part2part3");
}

TEST(Volumes, CancelAtTheRequestEndsTheRunQuietly) {
  TempDir dir;
  ThreeVolumes volumes(dir);
  FakeUi ui;
  ui.answer_volume = [] { return false; };
  backup::TBackupFile archive(ui);
  const RestoreOutcome outcome = RestoreRecordingErrors(archive, volumes.first, dir.Path("out"));
  EXPECT_FALSE(outcome.result);
  EXPECT_TRUE(outcome.codes.empty());
  EXPECT_EQ(ui.volume_requests.size(), 1u);
  // The first part was written and closed with its date.
  EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")), "part1");
  EXPECT_EQ(backup::FileAge(dir.Path("out/a.txt")), kDate);
}

TEST(Volumes, SkippedFileIsSkippedInTheNextVolumeToo) {
  TempDir dir;
  ThreeVolumes volumes(dir);
  WriteFileBytes(dir.Path("out/b.txt"), "old");
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetRestoreMode(backup::rmExisting);
  archive.OnNeedDisk = [](backup::TBackupFile&, std::uint16_t, bool&) {};
  EXPECT_TRUE(archive.Restore(volumes.first, dir.Path("out")));
  EXPECT_EQ(ListFiles(dir.Path("out")), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(ReadFileBytes(dir.Path("out/b.txt")), "bbb");
}

TEST(Volumes, WrongSignatureAtTheStartOfAVolume) {
  TempDir dir;
  ThreeVolumes volumes(dir, "XYZ");
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.OnNeedDisk = [](backup::TBackupFile&, std::uint16_t, bool&) {};
  try {
    archive.Restore(volumes.first, dir.Path("out"));
    ADD_FAILURE() << "no exception";
  } catch (const backup::EBackupFile& e) {
    EXPECT_STREQ(e.what(), "Invalid archive type");
  }
  // The continued file was closed with its date all the same.
  EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")), "part1");
  EXPECT_EQ(backup::FileAge(dir.Path("out/a.txt")), kDate);
}

TEST(Volumes, TargetThatCannotBeReopenedForAppending) {
  TempDir dir;
  ThreeVolumes volumes(dir);
  FakeUi ui;
  backup::TBackupFile archive(ui);
  // Windows holds the file: it cannot be removed meanwhile, and the restore goes on.
  bool removed = false;
  archive.OnNeedDisk = [&](backup::TBackupFile&, std::uint16_t, bool&) {
    removed = backup::RemoveFile(dir.Path("out/a.txt"));
    if (removed) backup::ForceDirectories(dir.Path("out/a.txt"));
  };
  bool refused = false;
  try {
    archive.Restore(volumes.first, dir.Path("out"));
  } catch (const backup::EFOpenError&) {
    refused = true;
  }
  EXPECT_EQ(refused, removed);
}

// The engine keeps a finished file's own stream for the file's next volume,
// and hands that very stream out again; when the handler took it or put
// another in its place, the file is continued all the same, and the other
// stream is never written with the next volume's data.
struct HandlerCase {
  const char* name;
  enum { Leave, WriteAndLeave, Take, Replace } action;
  const char* content;  // of out/a.txt afterwards
};

class FileRestoredHandlerTest : public ::testing::TestWithParam<HandlerCase> {};

TEST_P(FileRestoredHandlerTest, FileIsContinuedWhateverTheHandlerDoesWithItsStream) {
  const HandlerCase& c = GetParam();
  TempDir dir;
  ThreeVolumes volumes(dir);
  WriteFileBytes(dir.Path("other.txt"), "other");
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.OnNeedDisk = [](backup::TBackupFile&, std::uint16_t, bool&) {};
  std::unique_ptr<backup::TFileStream> taken;
  archive.OnFileRestored = [&](backup::TBackupFile&, std::string&,
                               std::unique_ptr<backup::TFileStream>& stream) {
    switch (c.action) {
      case HandlerCase::Leave:
        break;
      case HandlerCase::WriteAndLeave:
        stream->WriteBuffer("+", 1);
        break;
      case HandlerCase::Take:
        taken = std::move(stream);
        break;
      case HandlerCase::Replace:
        stream = std::make_unique<backup::TFileStream>(dir.Path("other.txt"),
                                                       backup::TFileMode::fmOpenWrite);
        break;
    }
  };
  EXPECT_TRUE(archive.Restore(volumes.first, dir.Path("out")));
  taken.reset();
  EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")), c.content);
  EXPECT_EQ(ReadFileBytes(dir.Path("other.txt")), "other");
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, FileRestoredHandlerTest,
    ::testing::Values(HandlerCase{"Leave", HandlerCase::Leave, "part1part2part3"},
                      // Each part is appended after what the handler wrote.
                      HandlerCase{"WriteAndLeave", HandlerCase::WriteAndLeave,
                                  "part1+part2+part3+"},
                      HandlerCase{"Take", HandlerCase::Take, "part1part2part3"},
                      HandlerCase{"Replace", HandlerCase::Replace, "part1part2part3"}),
    CaseName());

struct NumberCase {
  const char* name;
  const char* digits;
  int disk;
  const char* prompt;
};

class VolumeNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(VolumeNumberTest, NamesTheVolumeByItsStoredDigits) {
  const NumberCase& c = GetParam();
  TempDir dir;
  ArchiveBytes().Header("T", 2).Entry("C:\\a.txt").Data("a").Marker(c.digits).Save(dir.Path("x.0"));
  ArchiveBytes().Data("b").End().Save(dir.Path(std::string("x.") + c.digits));
  FakeUi ui;
  ui.answer_volume = [] { return true; };
  backup::TBackupFile archive(ui);
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  EXPECT_EQ(ui.volume_requests, std::vector<std::string>{c.prompt});
  EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")), "ab");

  std::vector<int> disks;
  archive.OnNeedDisk = [&](backup::TBackupFile&, std::uint16_t disk, bool&) {
    disks.push_back(disk);
  };
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  EXPECT_EQ(disks, std::vector<int>{c.disk});
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, VolumeNumberTest,
    ::testing::Values(
        NumberCase{"Two", "002", 2, "Please insert disk 2 and click OK to continue."},
        NumberCase{"Ten", "010", 10, "Please insert disk 10 and click OK to continue."},
        NumberCase{"Big", "999", 999, "Please insert disk 999 and click OK to continue."},
        NumberCase{"Zero", "000", 0, "Please insert disk  and click OK to continue."}),
    CaseName());

}  // namespace
