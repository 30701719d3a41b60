// Restore: which files are written, where, and what the events see and change.
#include <gtest/gtest.h>

#include <algorithm>

#include "backup/backup.h"
#include "backup/file_system.h"
#include "backup/path_rules.h"
#include "case_name.h"
#include "test_support.h"

namespace {

using namespace testing_support;

// The mode tests date existing files 2005, exactly this, or 2020, so this value has to stay
// between those two years for Older and Newer to mean what they say.
const std::int32_t kArchived = PackedDate(2010, 6, 15, 10, 0, 0);

// ---- restore modes ----------------------------------------------------

enum class Existing { None, Older, Same, Newer };

struct ModeCase {
  const char* name;
  backup::TRestoreMode mode;
  // State of out/a.txt before the run, dated relative to kArchived.
  Existing existing;
  bool writes_existing;  // a.txt, which may exist beforehand
  bool writes_missing;   // b.txt, which never does
};

class RestoreModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(RestoreModeTest, DecidesFileByFile) {
  const ModeCase& c = GetParam();
  TempDir dir;
  // The 6 in the header is the sum of both contents, 3 + 3 bytes.
  ArchiveBytes()
      .Header("T", 6)
      .File("C:\\a.txt", "new", kArchived)
      .File("C:\\b.txt", "bbb", kArchived)
      .End()
      .Save(dir.Path("x.0"));
  if (c.existing != Existing::None) {
    WriteFileBytes(dir.Path("out/a.txt"), "old");
    // Indexed by the value of Existing, so both must keep the same order: Older is 1 and picks
    // 2005, Same is 2 and picks kArchived, Newer is 3 and picks 2020. Slot 0 stands for None,
    // which the condition above keeps out.
    const std::int32_t dates[] = {0, PackedDate(2005, 1, 1, 0, 0, 0), kArchived,
                                  PackedDate(2020, 1, 1, 0, 0, 0)};
    // The date is set after the content, because writing the file would give it the current time
    // again.
    SetFileDate(dir.Path("out/a.txt"), dates[static_cast<int>(c.existing)]);
  }
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetRestoreMode(c.mode);
  // True is expected in the rows that write nothing too: a file passed over because of the mode is
  // not a failure.
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));

  // An absent file reads as an empty string. No content used here is empty, so one comparison
  // tells "not created" from "left as it was" and from "written".
  const std::string a =
      PathExists(dir.Path("out/a.txt")) ? ReadFileBytes(dir.Path("out/a.txt")) : "";
  // What a.txt must hold when the mode leaves it alone. NewerSame expects "old", while
  // ExistingNone expects the empty string, that is, no file.
  const std::string a_before = c.existing == Existing::None ? "" : "old";
  EXPECT_EQ(a, c.writes_existing ? "new" : a_before);
  // The second entry is read correctly whether the first was written or skipped.
  EXPECT_EQ(PathExists(dir.Path("out/b.txt")), c.writes_missing);
  if (c.writes_missing) {
    EXPECT_EQ(ReadFileBytes(dir.Path("out/b.txt")), "bbb");
  }
}

// The Same rows pin down the comparison: an entry with the same date as the file does not count as
// newer, so rmNewer and rmExistingNewer both leave the file alone. The None rows separate the
// modes that may create files from those that may not.
INSTANTIATE_TEST_SUITE_P(
    Modes, RestoreModeTest,
    ::testing::Values(
        ModeCase{"AllNone", backup::rmAll, Existing::None, true, true},
        ModeCase{"AllNewer", backup::rmAll, Existing::Newer, true, true},
        ModeCase{"NoOverwriteNone", backup::rmNoOverwrite, Existing::None, true, true},
        ModeCase{"NoOverwriteOlder", backup::rmNoOverwrite, Existing::Older, false, true},
        ModeCase{"NewerNone", backup::rmNewer, Existing::None, true, true},
        ModeCase{"NewerOlder", backup::rmNewer, Existing::Older, true, true},
        ModeCase{"NewerSame", backup::rmNewer, Existing::Same, false, true},
        ModeCase{"NewerNewer", backup::rmNewer, Existing::Newer, false, true},
        ModeCase{"ExistingNone", backup::rmExisting, Existing::None, false, false},
        ModeCase{"ExistingOlder", backup::rmExisting, Existing::Older, true, false},
        ModeCase{"ExistingNewer", backup::rmExisting, Existing::Newer, true, false},
        ModeCase{"ExistingNewerNone", backup::rmExistingNewer, Existing::None, false, false},
        ModeCase{"ExistingNewerOlder", backup::rmExistingNewer, Existing::Older, true, false},
        ModeCase{"ExistingNewerSame", backup::rmExistingNewer, Existing::Same, false, false},
        ModeCase{"ExistingNewerNewer", backup::rmExistingNewer, Existing::Newer, false, false}),
    CaseName());

// The archiver's own file list is never extracted, whatever the mode, and no
// handler is asked about it: flat, its target would be "LIST", which exists
// here and is older than the entry, so every mode would otherwise write it.
class FileListTest : public ::testing::TestWithParam<backup::TRestoreMode> {};

// The list entry comes after an ordinary one, so the handler's record must hold exactly one name.
// Had the list been offered as well, "LIST" would follow "a.txt".
TEST_P(FileListTest, IsSkippedWithoutAskingTheHandler) {
  TempDir dir;
  ArchiveBytes()
      .Header("T", 4)
      .File("C:\\a.txt", "new", kArchived)
      .File("FILE:LIST", "C:\\a.txt", kArchived)
      .End()
      .Save(dir.Path("x.0"));
  WriteFileBytes(dir.Path("out/LIST"), "mine");
  SetFileDate(dir.Path("out/LIST"), PackedDate(2005, 1, 1, 0, 0, 0));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetRestoreMode(GetParam());
  std::vector<std::string> asked;
  // The handler leaves its flag untouched and so does not influence the decision. It keeps what
  // follows the last slash or backslash; without either, npos + 1 wraps to 0 and the whole string
  // is kept.
  archive.OnRestoreFile = [&](backup::TBackupFile&, std::string& file, std::int32_t, bool&) {
    asked.push_back(file.substr(file.find_last_of("/\\") + 1));
  };
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  // This holds for all five modes, also for rmExisting and rmExistingNewer, which do not create
  // the absent a.txt. The handler is thus asked about an entry even when the mode alone would pass
  // it over.
  EXPECT_EQ(asked, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(ReadFileBytes(dir.Path("out/LIST")), "mine");
}

// Uses the mode's numeric value as an index, so the names must follow the order of the
// enumerators, starting at 0. A new mode needs a name here, or the lookup reads past the array.
std::string ModeName(const ::testing::TestParamInfo<backup::TRestoreMode>& row) {
  static const char* const kNames[] = {"All", "NoOverwrite", "Newer", "Existing", "ExistingNewer"};
  return kNames[row.param];
}

INSTANTIATE_TEST_SUITE_P(Modes, FileListTest,
                         ::testing::Values(backup::rmAll, backup::rmNoOverwrite, backup::rmNewer,
                                           backup::rmExisting, backup::rmExistingNewer),
                         ModeName);

// ---- targets ----------------------------------------------------------

struct TargetCase {
  const char* name;
  bool full_path;
  bool final_delimiter;
  // Paths relative to the destination, compared in order. The rows are in byte order, which puts
  // "şiir" after "top.txt": in UTF-8 its first byte is 0xC5, above the ASCII letters.
  std::vector<std::string> files;  // what lands below the destination
};

class RestoreTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(RestoreTargetTest, PlacesFilesBelowTheDestination) {
  const TargetCase& c = GetParam();
  TempDir dir;
  // Names are stored in Windows-1254, where \xFE is ş, \xFC is ü and \xDD is İ. The expected names
  // are UTF-8, so each row also checks the conversion on the way out.
  ArchiveBytes()
      .Header("T", 9)
      .File("C:\\top.txt", "top")
      .File("C:\\data\\a\\b.txt", "bbb")
      .File("C:\\\xFEiir\\g\xFCzel \xDD.txt", "\xFE\xF0\xFD")
      .End()
      .Save(dir.Path("x.0"));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetRestoreFullPath(c.full_path);
  std::string dest = dir.Path("out");
  // A destination with or without its closing delimiter must lead to the same files, hence the
  // paired rows below.
  if (c.final_delimiter) dest += backup::kPathDelim;
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dest));
  EXPECT_EQ(ListFiles(dir.Path("out")), c.files);
}

// Flat keeps the last part of the stored name. Full path drops the drive and keeps the folders, so
// C:\data\a\b.txt lands as data/a/b.txt.
INSTANTIATE_TEST_SUITE_P(
    Targets, RestoreTargetTest,
    ::testing::Values(
        TargetCase{"Flat", false, false, {"b.txt", "güzel İ.txt", "top.txt"}},
        TargetCase{"FlatFinalDelimiter", false, true, {"b.txt", "güzel İ.txt", "top.txt"}},
        TargetCase{"FullPath", true, false, {"data/a/b.txt", "top.txt", "şiir/güzel İ.txt"}},
        TargetCase{
            "FullPathFinalDelimiter", true, true, {"data/a/b.txt", "top.txt", "şiir/güzel İ.txt"}}),
    CaseName());

// Neither the path setting nor the mode is set here, so this also pins the defaults: flat targets,
// and a later entry replaces the file an earlier one wrote.
TEST(RestoreTarget, SameNameInTwoFoldersLandsOnOneFileWhenFlat) {
  TempDir dir;
  ArchiveBytes()
      .Header("T", 6)
      .File("C:\\one\\same.txt", "first")
      .File("C:\\two\\same.txt", "second")
      .End()
      .Save(dir.Path("x.0"));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  EXPECT_EQ(ListFiles(dir.Path("out")), std::vector<std::string>{"same.txt"});
  EXPECT_EQ(ReadFileBytes(dir.Path("out/same.txt")), "second");
}

TEST(RestoreTarget, WithoutDestinationTheStoredPathIsUsed) {
  TempDir dir;
  // The stored path is the temp folder itself, written as Windows writes paths.
  std::string stored = dir.Path("orig/d/a.txt");
  // Restore has to turn the backslashes back into the platform's delimiter to reach the same file
  // again.
  std::replace(stored.begin(), stored.end(), '/', '\\');
  ArchiveBytes().Header("T", 3).File(stored, "abc").End().Save(dir.Path("x.0"));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  // Nothing in the test creates orig/d, so Restore has to make the folders itself.
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), ""));
  EXPECT_EQ(ReadFileBytes(dir.Path("orig/d/a.txt")), "abc");
}

TEST(RestoreTarget, RestoredFilesCarryTheArchivedDate) {
  TempDir dir;
  ArchiveBytes()
      .Header("T", 3)
      .File("C:\\a.txt", "abc", PackedDate(2004, 1, 1, 12, 0, 0))
      .End()
      .Save(dir.Path("x.0"));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  EXPECT_EQ(backup::FileAge(dir.Path("out/a.txt")), PackedDate(2004, 1, 1, 12, 0, 0));
}

// ---- events -----------------------------------------------------------

// a.txt: three blocks of 10000 bytes; b.txt: one. TotalSize 40000.
void SaveProgressArchive(const std::string& path, std::int32_t total = 40000) {
  // Each block is a quarter of the default total, which gives the round percentages expected
  // below.
  const std::string block(10000, 'x');
  // The middle block is compressed, and a run of one letter shrinks to very little. It still has
  // to add a full 25 percent, which shows that progress counts the bytes written and not those
  // read from the archive.
  ArchiveBytes()
      .Header("T", total)
      .Entry("C:\\a.txt", kArchived)
      .Signature()
      .Stored(block)
      .Compressed(block)
      .Stored(block)
      .EndData()
      .File("C:\\b.txt", block, kArchived)
      .End()
      .Save(path);
}

struct ProgressCall {
  std::string file;
  int percent;
  bool operator==(const ProgressCall& o) const { return file == o.file && percent == o.percent; }
};

// Lets GoogleTest print readable calls when two vectors differ. It has to be in the namespace of
// ProgressCall to be found.
std::ostream& operator<<(std::ostream& out, const ProgressCall& call) {
  return out << "(" << call.file << ", " << call.percent << ")";
}

// Cuts off as many characters as the folder part has. An empty path gives an empty name, which the
// closing progress call relies on.
std::string FileName(const std::string& path) {
  return path.substr(backup::ExtractFilePath(path).size());
}

TEST(RestoreEvents, ProgressCountsWrittenBytesOverTheWholeRun) {
  TempDir dir;
  SaveProgressArchive(dir.Path("x.0"));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  std::vector<ProgressCall> calls;
  archive.OnProgress = [&](backup::TBackupFile&, const std::string& file,
                           backup::TPercentage percent, bool&) {
    calls.push_back({FileName(file), percent});
  };
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  // One call per block, one more for each file's end record, and the final 100.
  const std::vector<ProgressCall> expected = {{"a.txt", 25}, {"a.txt", 50},  {"a.txt", 75},
                                              {"a.txt", 75}, {"b.txt", 100}, {"b.txt", 100},
                                              {"", 100}};
  // After a block the figure is bytes so far over the total, such as 20000 of 40000 for 50. An end
  // record writes nothing, so it repeats the figure before it.
  EXPECT_EQ(calls, expected);
  // Messages are let through after every block and end record, also of skipped files.
  EXPECT_EQ(ui.messages_processed, 6);
}

TEST(RestoreEvents, ProgressWithoutTotalSizeReportsHundred) {
  TempDir dir;
  // A total of 0 cannot serve as a divisor, so the percentage needs a case of its own.
  SaveProgressArchive(dir.Path("x.0"), 0);
  FakeUi ui;
  backup::TBackupFile archive(ui);
  std::vector<int> percents;
  archive.OnProgress = [&](backup::TBackupFile&, const std::string&, backup::TPercentage p, bool&) {
    percents.push_back(p);
  };
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  // The same seven calls as with a known total, each reporting 100.
  EXPECT_EQ(percents, std::vector<int>(7, 100));
}

TEST(RestoreEvents, CancellingFromProgressStopsAfterTheCurrentBlock) {
  TempDir dir;
  SaveProgressArchive(dir.Path("x.0"));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  std::vector<ProgressCall> calls;
  archive.OnProgress = [&](backup::TBackupFile&, const std::string& file,
                           backup::TPercentage percent, bool& go_on) {
    calls.push_back({FileName(file), percent});
    // The size is tested after the push, so the second call, the one for the second block,
    // cancels. Later calls leave the flag alone.
    if (calls.size() == 2) go_on = false;
  };
  const RestoreOutcome outcome = RestoreRecordingErrors(archive, dir.Path("x.0"), dir.Path("out"));
  EXPECT_FALSE(outcome.result);
  // Cancelling shows in the result and is not reported as an error.
  EXPECT_TRUE(outcome.codes.empty());
  // The closing call with an empty name and 100 also comes after a cancelled run, so a handler
  // cannot take it as a sign of success.
  EXPECT_EQ(calls.back(), (ProgressCall{"", 100}));
  EXPECT_EQ(ListFiles(dir.Path("out")), std::vector<std::string>{"a.txt"});
  // Two blocks of 10000 bytes were written before the stop. The incomplete file stays on disk and,
  // as the next check shows, gets the archived date.
  EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")).size(), 20000u);
  EXPECT_EQ(backup::FileAge(dir.Path("out/a.txt")), kArchived);
}

TEST(RestoreEvents, RestoreFileCanVetoOrRedirect) {
  TempDir dir;
  SaveProgressArchive(dir.Path("x.0"));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  std::vector<std::string> asked;
  std::vector<std::int32_t> dates;
  const std::string redirected = dir.Path("elsewhere/deep/b2.txt");
  archive.OnRestoreFile = [&](backup::TBackupFile&, std::string& file, std::int32_t date,
                              bool& restore) {
    // Recorded before the path is changed below, so the list holds the targets the engine
    // proposed.
    asked.push_back(file);
    dates.push_back(date);
    if (FileName(file) == "a.txt") restore = false;
    if (FileName(file) == "b.txt") file = redirected;
  };
  std::vector<std::string> restored;
  // Called for files that were written, with the path after redirection. The vetoed a.txt does not
  // appear.
  archive.OnFileRestored = [&](backup::TBackupFile&, std::string& file,
                               std::unique_ptr<backup::TFileStream>&) { restored.push_back(file); };
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  // The proposed targets are the destination, a delimiter and the name, so the expected strings
  // are built the same way.
  const std::string out = backup::IncludeTrailingDelimiter(dir.Path("out"));
  EXPECT_EQ(asked, (std::vector<std::string>{out + "a.txt", out + "b.txt"}));
  EXPECT_EQ(dates, (std::vector<std::int32_t>{kArchived, kArchived}));
  EXPECT_EQ(restored, std::vector<std::string>{redirected});
  // With one file vetoed and the other sent elsewhere, the destination folder itself is not
  // created.
  EXPECT_FALSE(PathExists(dir.Path("out")));
  // The content is right although a.txt came first and was refused: its blocks still have to be
  // read past to reach this entry.
  EXPECT_EQ(ReadFileBytes(redirected), std::string(10000, 'x'));
  EXPECT_EQ(backup::FileAge(redirected), kArchived);
}

TEST(RestoreEvents, FileRestoredMayTakeTheStream) {
  TempDir dir;
  ArchiveBytes().Header("T", 3).File("C:\\a.txt", "abc", kArchived).End().Save(dir.Path("x.0"));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.OnFileRestored = [](backup::TBackupFile&, std::string&,
                              std::unique_ptr<backup::TFileStream>& stream) {
    // The stream arrives open and positioned behind the restored data, so these bytes are
    // appended.
    stream->WriteBuffer("def", 3);
    stream.reset();  // closed here: the engine has no stream left to date
  };
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")), "abcdef");
  // The file keeps the time at which it was written, because the date is set through the stream
  // and that is gone.
  EXPECT_NE(backup::FileAge(dir.Path("out/a.txt")), kArchived);
}

TEST(RestoreEvents, FileRestoredMayReplaceTheStream) {
  TempDir dir;
  ArchiveBytes().Header("T", 3).File("C:\\a.txt", "abc", kArchived).End().Save(dir.Path("x.0"));
  WriteFileBytes(dir.Path("other.txt"), "other");
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.OnFileRestored = [&](backup::TBackupFile&, std::string&,
                               std::unique_ptr<backup::TFileStream>& stream) {
    // The assignment destroys the stream on out/a.txt and so closes that file with its three bytes
    // complete.
    stream = std::make_unique<backup::TFileStream>(dir.Path("other.txt"),
                                                   backup::TFileMode::fmOpenWrite);
  };
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  // The date goes to the stream the handler left.
  EXPECT_EQ(backup::FileAge(dir.Path("other.txt")), kArchived);
  EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")), "abc");
}

}  // namespace
