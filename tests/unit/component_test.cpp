// The component's properties, error texts and reports, and repeated runs.
#include <gtest/gtest.h>

#include "backup/backup.h"
#include "test_support.h"

namespace {

using namespace testing_support;

TEST(Component, StartsWithEveryPropertyAtItsDefault) {
  FakeUi ui;
  // The archive reports to ui, which is declared first and therefore destroyed last. The other
  // tests keep this order too.
  backup::TBackupFile archive(ui);
  EXPECT_EQ(archive.Version(), "5.00");
  EXPECT_EQ(archive.BackupTitle(), "");
  EXPECT_EQ(archive.BackupMode(), backup::bmAll);
  EXPECT_EQ(archive.CompressionLevel(), backup::clFastest);
  EXPECT_EQ(archive.RestoreMode(), backup::rmAll);
  EXPECT_EQ(archive.MaxSize(), 0);
  EXPECT_FALSE(archive.SetArchiveFlag());
  EXPECT_FALSE(archive.RestoreFullPath());
  EXPECT_FALSE(archive.SaveFileID());
  // The handlers are tested as true or false: one that is set makes the whole expression true and
  // fails the test.
  EXPECT_FALSE(archive.OnProgress || archive.OnNeedDisk || archive.OnRestoreFile ||
               archive.OnFileRestored || archive.OnError || archive.OnOpenVolume);
}

TEST(Component, VersionCannotBeChanged) {
  FakeUi ui;
  backup::TBackupFile archive(ui);
  // The setter takes the value without an error and has no effect.
  archive.SetVersion("6.00");
  EXPECT_EQ(archive.Version(), "5.00");
}

TEST(Component, IncrementalModeSetsTheArchiveFlagOnlyOnChange) {
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetBackupMode(backup::bmIncremental);
  EXPECT_TRUE(archive.SetArchiveFlag());
  // SetSetArchiveFlag is the setter and SetArchiveFlag() the getter. The flag is cleared by hand
  // so that the next assignment of the same mode would show if it set the flag again.
  archive.SetSetArchiveFlag(false);
  archive.SetBackupMode(backup::bmIncremental);  // the same value: nothing happens
  EXPECT_FALSE(archive.SetArchiveFlag());
  // The flag is already off, so this shows just that leaving incremental mode does not turn it on.
  // It also makes the next assignment a real change.
  archive.SetBackupMode(backup::bmAll);
  EXPECT_FALSE(archive.SetArchiveFlag());
  archive.SetBackupMode(backup::bmIncremental);
  EXPECT_TRUE(archive.SetArchiveFlag());
}

TEST(Component, ErrorTexts) {
  // The index is the error code. Codes 0 and 8 lie on either side of the known ones and give an
  // empty text, as -1 does below.
  const std::vector<std::string> texts = {"",
                                          "Cannot read file",
                                          "Overwriting file failed",
                                          "Cannot read archive",
                                          "Cannot write to archive",
                                          "Invalid archive type",
                                          "Compression error",
                                          "Cannot create temporary file to save the file IDs",
                                          ""};
  for (std::size_t code = 0; code < texts.size(); ++code) {
    EXPECT_EQ(backup::TBackupFile::ErrorText(static_cast<std::int32_t>(code)), texts[code]);
  }
  EXPECT_EQ(backup::TBackupFile::ErrorText(-1), "");
}

TEST(Component, ReportErrorGoesToTheHandlerOrTheErrorBox) {
  FakeUi ui;
  backup::TBackupFile archive(ui);
  // No handler is set yet, so the text goes to the user interface.
  archive.ReportError(6);
  EXPECT_EQ(ui.errors, std::vector<std::string>{"Compression error"});

  std::vector<std::pair<std::int32_t, std::string>> reports;
  archive.OnError = [&](backup::TBackupFile& sender, std::int32_t code, const std::string& text) {
    EXPECT_EQ(&sender, &archive);
    reports.emplace_back(code, text);
  };
  archive.ReportError(1);
  // An unknown code still reaches the handler, with an empty text.
  archive.ReportError(42);
  EXPECT_EQ(reports,
            (std::vector<std::pair<std::int32_t, std::string>>{{1, "Cannot read file"}, {42, ""}}));
  // Still the one error from before the handler was set: the handler replaces the error box and
  // does not add to it.
  EXPECT_EQ(ui.errors.size(), 1u);
}

TEST(Component, EachRunStartsAfresh) {
  TempDir dir;
  // The entry's data are four raw bytes that Restore must fail on, while the header and end are
  // written as in the good archive.
  ArchiveBytes()
      .Header("T", 3)
      .Entry("C:\\a.txt")
      .Raw("EC2X")
      .EndData()
      .End()
      .Save(dir.Path("bad.0"));
  ArchiveBytes().Header("T", 3).File("C:\\a.txt", "abc").End().Save(dir.Path("good.0"));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  EXPECT_FALSE(archive.Restore(dir.Path("bad.0"), dir.Path("out")));
  EXPECT_TRUE(archive.Restore(dir.Path("good.0"), dir.Path("out")));
  EXPECT_TRUE(archive.Restore(dir.Path("good.0"), dir.Path("out2")));
  // One object made all three runs. The single error is the first run's, so the failure neither
  // stops nor repeats in the later ones.
  EXPECT_EQ(ui.errors, std::vector<std::string>{"Cannot read file"});
  EXPECT_EQ(ReadFileBytes(dir.Path("out2/a.txt")), "abc");
}

}  // namespace
