// The installation's record, read as the uninstaller reads it: only paths
// strictly below the installation folder pass, a record cut off by a kill is
// read up to its last whole line, and a damaged or oversized record is
// refused as a whole.
#include "install/install_record.h"

#include <gtest/gtest.h>

#include "case_name.h"

namespace {

using setup::install::TInstallRecord;
using setup::install::TRecordStatus;
using setup::install::TShortcutFolder;

struct PathCase {
  std::string name;
  std::string path;
  bool below;
};

class RecordPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(RecordPathTest, OnlyPathsStrictlyBelowTheFolderPass) {
  EXPECT_EQ(setup::install::IsPathBelowInstallation(GetParam().path), GetParam().below)
      << GetParam().path;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RecordPathTest,
    ::testing::Values(
        PathCase{"ProgramFile", "Zemrid1.exe", true},
        PathCase{"DataFile", "_zemriddata\\metin01.zmr", true},
        PathCase{"TurkishName", "_zemriddata\\Yard\xC4\xB1m.chm", true},
        PathCase{"SpacesInside", "a b\\c d.txt", true}, PathCase{"DotsInside", "..a\\b..c", true},
        PathCase{"DeviceLookAlike", "console.txt", true},
        PathCase{"Parent", "..\\..\\x.txt", false},
        PathCase{"ParentInside", "a\\..\\..\\x.txt", false},
        PathCase{"CurrentFolder", ".\\x.txt", false}, PathCase{"Drive", "C:\\x.txt", false},
        PathCase{"DriveRelative", "C:x.txt", false},
        PathCase{"LongPathPrefix", "\\\\?\\C:\\x.txt", false},
        PathCase{"Unc", "\\\\server\\share\\x.txt", false}, PathCase{"Rooted", "\\x.txt", false},
        PathCase{"ForwardSlash", "a/../../x.txt", false},
        PathCase{"DoubledSeparator", "a\\\\b", false}, PathCase{"TrailingSeparator", "a\\", false},
        PathCase{"Empty", "", false}, PathCase{"Device", "nul", false},
        PathCase{"DeviceWithExtension", "_zemriddata\\CON.txt", false},
        PathCase{"AlternateStream", "a.txt:s", false}, PathCase{"TrailingDot", "a.", false},
        PathCase{"TrailingSpace", "a ", false}, PathCase{"Wildcard", "*.exe", false},
        PathCase{"ControlCharacter", std::string("a\x01z"), false},
        PathCase{"DeleteCharacterWindowsAllows",
                 "a\x7F"
                 "b.zmr",
                 true},
        PathCase{"NulByte", std::string("a\0b", 3), false},
        PathCase{"NotUtf8", "\xFF\xFE.txt", false},
        PathCase{"OverLong", std::string(1025, 'a'), false}),
    testing_support::CaseName());

struct ParseCase {
  std::string name;
  std::string text;
  TRecordStatus status;
  bool complete;
  std::vector<std::string> files;
  std::vector<std::string> folders;
  std::size_t shortcuts;
  std::size_t skipped;
};

class RecordParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RecordParseTest, ReadsWhatMayBeRemoved) {
  const ParseCase& c = GetParam();
  const setup::install::TRecordReading reading = setup::install::ParseRecord(c.text);
  EXPECT_EQ(reading.Status, c.status) << reading.Why;
  EXPECT_EQ(reading.Complete, c.complete);
  EXPECT_EQ(reading.Record.Files, c.files);
  EXPECT_EQ(reading.Record.Folders, c.folders);
  EXPECT_EQ(reading.Record.Shortcuts.size(), c.shortcuts);
  EXPECT_EQ(reading.Skipped.size(), c.skipped);
  if (c.status != TRecordStatus::Read) {
    EXPECT_FALSE(reading.Why.empty());
    EXPECT_TRUE(reading.Record.Files.empty());
  }
}

const std::string kFirst = "Zemrid-1 uninstall record 2\r\nlocation C:\\Zemrid1v2\r\n";
const std::string kEnd = "end\r\n";

INSTANTIATE_TEST_SUITE_P(
    Records, RecordParseTest,
    ::testing::Values(
        ParseCase{"Complete",
                  kFirst + "file Zemrid1.exe\r\nfile _zemriddata\\a.zmr\r\nfolder _calisma\r\n" +
                      "shortcut start-menu Zemrid-1 v2.0.lnk\r\nshortcut desktop Zemrid-1.lnk\r\n" +
                      "shortcut program-group Zemrid-1 Yard\xC4\xB1m.lnk\r\ndocument-types\r\n" +
                      kEnd,
                  TRecordStatus::Read,
                  true,
                  {"Zemrid1.exe", "_zemriddata\\a.zmr"},
                  {"_calisma"},
                  3,
                  0},
        ParseCase{"LineFeedsOnly",
                  "Zemrid-1 uninstall record 2\nlocation D:\\\\Zemrid1v2\nfile a.txt\nend\n",
                  TRecordStatus::Read,
                  true,
                  {"a.txt"},
                  {},
                  0,
                  0},
        ParseCase{"EmptyInstallation", kFirst + kEnd, TRecordStatus::Read, true, {}, {}, 0, 0},
        ParseCase{"UnsafeEntriesAreSkipped",
                  kFirst + "file ..\\..\\x.txt\r\nfile C:\\x.txt\r\nfile \\\\?\\C:\\x.txt\r\n" +
                      "file nul\r\nfile a.txt:s\r\nfolder ..\r\nfile kept.txt\r\n" +
                      "shortcut desktop ..\\x.lnk\r\nshortcut desktop x.exe\r\n" + kEnd,
                  TRecordStatus::Read,
                  true,
                  {"kept.txt"},
                  {},
                  0,
                  8},
        // A kill: the journal has no end, and its last write may be a part of a line.
        ParseCase{"CutAfterALine",
                  kFirst + "file a.txt\r\nfile b.txt\r\n",
                  TRecordStatus::Read,
                  false,
                  {"a.txt", "b.txt"},
                  {},
                  0,
                  0},
        ParseCase{"CutInsideALine",
                  kFirst + "file a.txt\r\nfile b.t",
                  TRecordStatus::Read,
                  false,
                  {"a.txt"},
                  {},
                  0,
                  0},
        ParseCase{"CutInsideTheEnd",
                  kFirst + "file a.txt\r\nen",
                  TRecordStatus::Read,
                  false,
                  {"a.txt"},
                  {},
                  0,
                  0},
        ParseCase{"ZerosAfterAPowerCut",
                  kFirst + "file a.txt\r\n" + std::string(300, '\0'),
                  TRecordStatus::Read,
                  false,
                  {"a.txt"},
                  {},
                  0,
                  0},
        ParseCase{"Empty", "", TRecordStatus::Damaged, false, {}, {}, 0, 0},
        ParseCase{"EarlierFormat",
                  "Zemrid-1 uninstall record 1\r\nfile a.txt\r\n" + kEnd,
                  TRecordStatus::Damaged,
                  false,
                  {},
                  {},
                  0,
                  0},
        ParseCase{"NoLocation",
                  "Zemrid-1 uninstall record 2\r\nfile a.txt\r\n" + kEnd,
                  TRecordStatus::Damaged,
                  false,
                  {},
                  {},
                  0,
                  0},
        ParseCase{"RelativeLocation",
                  "Zemrid-1 uninstall record 2\r\nlocation Zemrid1v2\r\n" + kEnd,
                  TRecordStatus::Damaged,
                  false,
                  {},
                  {},
                  0,
                  0},
        ParseCase{"LocationLeavesItsDrive",
                  "Zemrid-1 uninstall record 2\r\nlocation C:\\a\\..\\..\\Windows\r\n" + kEnd,
                  TRecordStatus::Damaged,
                  false,
                  {},
                  {},
                  0,
                  0},
        ParseCase{"EntryAfterTheEnd",
                  kFirst + "file a.txt\r\n" + kEnd + "file b.txt\r\n",
                  TRecordStatus::Damaged,
                  false,
                  {},
                  {},
                  0,
                  0},
        ParseCase{"UnknownEntry",
                  kFirst + "file a.txt\r\nregistry HKLM\\x\r\n" + kEnd,
                  TRecordStatus::Damaged,
                  false,
                  {},
                  {},
                  0,
                  0},
        ParseCase{"UnknownShortcutFolder",
                  kFirst + "shortcut system32 x.lnk\r\n" + kEnd,
                  TRecordStatus::Damaged,
                  false,
                  {},
                  {},
                  0,
                  0},
        ParseCase{"OverLongLine",
                  kFirst + "file " + std::string(2000, 'a') + "\r\n" + kEnd,
                  TRecordStatus::Damaged,
                  false,
                  {},
                  {},
                  0,
                  0},
        ParseCase{
            "TenMegabyteLine",
            kFirst + "file a.txt\r\nfile " + std::string(10 * 1024 * 1024, 'a') + "\r\n" + kEnd,
            TRecordStatus::TooLarge,
            false,
            {},
            {},
            0,
            0}),
    testing_support::CaseName());

struct FolderCase {
  std::string name;
  std::string path;
  std::string folder;
  bool inside;
};

class InFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(InFolderTest, ShortcutTargetsInsideTheInstallation) {
  const FolderCase& c = GetParam();
  EXPECT_EQ(setup::install::IsInFolder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

INSTANTIATE_TEST_SUITE_P(
    Paths, InFolderTest,
    ::testing::Values(
        FolderCase{"FileInside", "C:\\Zemrid1v2\\Zemrid1.exe", "C:\\Zemrid1v2", true},
        FolderCase{"TheFolderItself", "C:\\Zemrid1v2\\", "C:\\Zemrid1v2", true},
        FolderCase{"OtherCase", "c:\\ZEMRID1V2\\zemrid1.exe", "C:\\Zemrid1v2", true},
        FolderCase{"DoubledAtDriveRoot", "D:\\Zemrid1v2\\okubeni.rtf", "D:\\\\Zemrid1v2", true},
        FolderCase{"FolderWithFinalBackslash", "C:\\Z\\a.exe", "C:\\Z\\", true},
        FolderCase{"SiblingWithSamePrefix", "C:\\Zemrid1v2old\\a.exe", "C:\\Zemrid1v2", false},
        FolderCase{"Elsewhere", "C:\\Windows\\notepad.exe", "C:\\Zemrid1v2", false},
        FolderCase{"ParentInside", "C:\\Zemrid1v2\\..\\Windows\\x.exe", "C:\\Zemrid1v2", false},
        FolderCase{"Url", "http://www.zemrid.com", "C:\\Zemrid1v2", false},
        FolderCase{"Empty", "", "C:\\Zemrid1v2", false},
        FolderCase{"EmptyFolder", "C:\\a.exe", "", false}),
    testing_support::CaseName());

TEST(InstallRecord, WrittenRecordReadsBack) {
  TInstallRecord record;
  record.Location = "C:\\Program Files (x86)\\Zemrid1v2";
  record.DocumentTypes = true;
  record.Files = {"Zemrid1.exe", "_zemriddata\\metin01.zmr"};
  record.Folders = {"_zemriddata", "_calisma"};
  record.Shortcuts = {{TShortcutFolder::StartMenu, "Zemrid-1 v2.0.lnk"},
                      {TShortcutFolder::ProgramGroup, "Zemrid-1 Yard\xC4\xB1m.lnk"}};
  const setup::install::TRecordReading reading =
      setup::install::ParseRecord(setup::install::FormatRecord(record));
  ASSERT_EQ(reading.Status, TRecordStatus::Read) << reading.Why;
  EXPECT_TRUE(reading.Complete);
  EXPECT_EQ(reading.Record.Location, record.Location);
  EXPECT_TRUE(reading.Record.DocumentTypes);
  EXPECT_EQ(reading.Record.Files, record.Files);
  EXPECT_EQ(reading.Record.Folders, record.Folders);
  ASSERT_EQ(reading.Record.Shortcuts.size(), 2u);
  EXPECT_EQ(reading.Record.Shortcuts[1].Folder, TShortcutFolder::ProgramGroup);
  EXPECT_EQ(reading.Record.Shortcuts[1].FileName, "Zemrid-1 Yard\xC4\xB1m.lnk");
}

// Which folder the installation folder is: written after its path, read
// back exactly; a record from before it was kept reads without it, and one
// whose id line is damaged is damaged whole.
TEST(InstallRecord, TheFoldersIdReadsBackOrTheRecordIsDamaged) {
  TInstallRecord record;
  record.Location = "C:\\Zemrid1v2";
  record.LocationId = setup::install::TFolderId{0x1234abcdULL, 0xfedcba9876543210ULL};
  record.Files = {"Zemrid1.exe"};
  const std::string text = setup::install::FormatRecord(record);
  EXPECT_NE(text.find("\r\nlocation-id 000000001234abcd fedcba9876543210\r\n"), std::string::npos);
  const setup::install::TRecordReading reading = setup::install::ParseRecord(text);
  ASSERT_EQ(reading.Status, TRecordStatus::Read) << reading.Why;
  ASSERT_TRUE(reading.Record.LocationId);
  EXPECT_EQ(reading.Record.LocationId->Volume, record.LocationId->Volume);
  EXPECT_EQ(reading.Record.LocationId->Index, record.LocationId->Index);
  EXPECT_EQ(reading.Record.Files, record.Files);
  EXPECT_FALSE(setup::install::ParseRecord(kFirst + "file a.txt\r\n" + kEnd).Record.LocationId);

  const std::string good = "location-id 000000001234abcd fedcba9876543210\r\n";
  for (const std::string& damaged :
       {std::string("location-id 1234abcd fedcba9876543210\r\n"),
        std::string("location-id 000000001234ABCD fedcba9876543210\r\n"),
        std::string("location-id 000000001234abcd  fedcba9876543210\r\n"),
        std::string("location-id 000000001234abcd\r\n"),
        // Only right after the path.
        "file a.txt\r\n" + good}) {
    EXPECT_EQ(setup::install::ParseRecord(kFirst + damaged + kEnd).Status, TRecordStatus::Damaged)
        << damaged;
  }
}

TEST(InstallRecord, MergeAddsWhatIsNewInOrderAndIgnoresCase) {
  TInstallRecord first;
  first.Files = {"Zemrid1.exe", "okubeni.rtf", "Çizim.txt", "KIBLE.zmr"};
  first.Shortcuts = {{TShortcutFolder::Desktop, "Zemrid-1.lnk"}};
  TInstallRecord second;
  // Ç/ç and i/I are one name to Windows; ı and I are two.
  second.Files = {"ZEMRID1.EXE", "çIZIM.TXT", "kıble.zmr", "yeni.dll"};
  second.Folders = {"_calisma"};
  second.Shortcuts = {{TShortcutFolder::Desktop, "zemrid-1.LNK"},
                      {TShortcutFolder::StartMenu, "Zemrid-1.lnk"}};
  setup::install::MergeRecord(first, second);
  EXPECT_EQ(first.Files, (std::vector<std::string>{"Zemrid1.exe", "okubeni.rtf", "Çizim.txt",
                                                   "KIBLE.zmr", "kıble.zmr", "yeni.dll"}));
  EXPECT_EQ(first.Folders, std::vector<std::string>{"_calisma"});
  ASSERT_EQ(first.Shortcuts.size(), 2u);
  EXPECT_EQ(first.Shortcuts[1].Folder, TShortcutFolder::StartMenu);
}

// The journal's lines, appended one by one after its head, read back as the
// record they make; without the end it is a record cut off.
TEST(InstallRecord, JournalLinesMakeTheRecord) {
  namespace install = setup::install;
  std::string journal = install::RecordHead("D:\\\\Zemrid1v2") + install::FileLine("a.exe") +
                        install::FolderLine("_calisma") +
                        install::ShortcutLine({TShortcutFolder::Desktop, "Zemrid-1.lnk"}) +
                        install::DocumentTypesLine();
  install::TRecordReading reading = install::ParseRecord(journal);
  ASSERT_EQ(reading.Status, TRecordStatus::Read) << reading.Why;
  EXPECT_FALSE(reading.Complete);
  EXPECT_EQ(reading.Record.Location, "D:\\\\Zemrid1v2");
  EXPECT_EQ(reading.Record.Files, std::vector<std::string>{"a.exe"});
  EXPECT_EQ(reading.Record.Folders, std::vector<std::string>{"_calisma"});
  EXPECT_EQ(reading.Record.Shortcuts.size(), 1u);
  EXPECT_TRUE(reading.Record.DocumentTypes);
  // What the record cannot hold gives no line: the caller must not make it.
  EXPECT_EQ(install::FileLine("..\\x"), "");
  EXPECT_EQ(install::FileLine(std::string(1100, 'a')), "");
  EXPECT_EQ(install::RecordHead("Zemrid1v2"), "");
}

}  // namespace
