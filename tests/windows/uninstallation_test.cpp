// The record and the entry an installation leaves, and the removal routine
// that works from them, under Wine without a window: answering observers
// stand in for the boxes; folders, registry and shell are the prefix's own.
// Wine runs every program as an administrator and keeps no access lists, so
// what only the access lists would refuse is tested on descriptors apart
// (protected_folder_test.cpp); here a planted file stands in for a folder
// someone else made.
#include "install/uninstallation.h"

#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sddl.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "backup/cp1254.h"
#include "backup/file_system.h"
#include "build_settings.h"
#include "case_name.h"
#include "common.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "driver/registry.h"
#include "files.h"
#include "install/install_record.h"
#include "install/installation.h"
#include "install/program_shortcuts.h"
#include "install/record_journal.h"
#include "platform/errors.h"
#include "process.h"
#include "registry_tree.h"
#include "test_support.h"
#include "texts/texts.h"

namespace {

using setup::install::FoldedName;
using setup::install::TInstallOutcome;
using setup::install::TRecordStatus;
using setup::install::TShortcutFolder;
using setup::install::TUninstallOutcome;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
namespace texts = setup::texts;

// Where a 32-bit program's view of HKLM\Software lies in a 64-bit prefix.
const std::string kEntryKey =
    "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zemrid-1 v2.0";
const std::string kFakeUninstaller = "MZ uninstaller";
const char kSessionManagerKey[] = "System\\CurrentControlSet\\Control\\Session Manager";

std::string ProgramData() { return e2e::SpecialFolderPath(CSIDL_COMMON_APPDATA); }
std::string UninstallFolder() { return ProgramData() + "\\Zemrid-1 v2.0"; }

// Every folder and file the installations of earlier cases left in the
// machine's data folder under the product's name.
void RemoveUninstallFolders() {
  namespace fs = std::filesystem;
  std::error_code error;
  for (const fs::directory_entry& entry :
       fs::directory_iterator(fs::path(core::Widen(ProgramData())), error)) {
    if (entry.path().filename().wstring().rfind(L"Zemrid-1 v2.0", 0) == 0) {
      fs::remove_all(entry.path(), error);
    }
  }
}

// The uninstaller the entry runs, without its quotes.
std::string RegisteredUninstaller() {
  const std::optional<std::string> command =
      e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "UninstallString");
  if (!command || command->size() < 2) return std::string();
  return command->substr(1, command->size() - 2);
}

class SilentInstallObserver : public setup::install::TInstallObserver {
 public:
  void ShowStatus(const std::string&) override {}
  void ShowFolderButton(bool) override {}
  void ShowProgress(int) override {}
  void HideProgress() override {}
  void ProcessMessages() override {}
  bool StopRequested() override { return false; }
  void ShowEngineError(const std::string&) override {}
  bool AskForVolume(const std::string&) override { return false; }
  void ShowMessage(const std::string&) override {}
  void EnterFinishedState() override {}
};

// Answers the boxes as told and keeps what they showed.
class AnsweringObserver : public setup::install::TUninstallObserver {
 public:
  bool ConfirmRemoval() override {
    events.push_back("asked");
    return confirm;
  }
  bool RetryWhenProgramClosed() override {
    events.push_back("program running");
    return retry && retry();
  }
  void ShowMessage(const std::string& text) override { events.push_back(text); }

  bool confirm = true;
  std::function<bool()> retry;
  std::vector<std::string> events;
};

class UninstallationTest : public ::testing::Test {
 protected:
  // The cases share one prefix: each starts without the product's entry and
  // document types.
  UninstallationTest() {
    e2e::MoveDesktopTo(target_.Path("Masaustu"));
    for (const std::string& shortcut : ShortcutPaths()) {
      DeleteFileW(core::Widen(shortcut).c_str());  // an earlier case's, if any
    }
    e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, kEntryKey);
    e2e::DeleteRegistryValue(HKEY_LOCAL_MACHINE, kSessionManagerKey, "PendingFileRenameOperations");
    RemoveUninstallFolders();
    for (const char* key : {".zmr", "zmr", ".fhr", "fhr"}) {
      e2e::DeleteRegistryTree(HKEY_CLASSES_ROOT, key);
    }
  }

  void WriteArchives(const std::vector<std::string>& program_files = {"Zemrid1.exe", "okubeni.rtf",
                                                                      "zemrid1.chm"}) const {
    testing_support::ArchiveBytes archive;
    archive.Header("Program", 30);
    for (const std::string& name : program_files) {
      archive.File("C:\\zemrid\\" + name, name == "Zemrid1.exe" ? std::string(20000, 'p') : name);
    }
    archive.End().Save(Source("setup.0"));
    testing_support::ArchiveBytes()
        .Header("Veri", 10)
        .File("C:\\veri\\fatiha.zmr", "Fatiha")
        .File("C:\\veri\\fihrist.fhr", "Fihrist")
        .End()
        .Save(Source("setup.1"));
  }

  std::string Source(const std::string& name) const { return source_.Path(name); }
  std::string Installed(const std::string& below = std::string()) const {
    return below.empty() ? install_dir_ : install_dir_ + "\\" + below;
  }

  TInstallOutcome Install() {
    SilentInstallObserver observer;
    return RunInstallation(
        {source_.Path(), install_dir_, "http://www.zemrid.com", kFakeUninstaller}, observer);
  }

  TUninstallOutcome Uninstall(AnsweringObserver& observer) const {
    return RunUninstallation({RegisteredUninstaller()}, observer);
  }

  static std::string RecordPath() { return UninstallFolder() + "\\kaldir.dat"; }
  static setup::install::TRecordReading Record() {
    return setup::install::ReadRecordFile(RecordPath());
  }

  // Nothing is queued for the next restart but what lies in the
  // uninstaller's own folder.
  static void ExpectRestartQueueOnlyInTheUninstallFolder() {
    for (const std::string& path : e2e::PendingRestartOperations()) {
      EXPECT_TRUE(path.rfind(UninstallFolder() + "\\", 0) == 0 || path == UninstallFolder())
          << path;
    }
  }

  static std::string GroupFolder() {
    return e2e::SpecialFolderPath(CSIDL_PROGRAMS) + "\\" + texts::kProgramGroup;
  }
  static std::vector<std::string> ShortcutPaths() {
    const std::string group = GroupFolder();
    return {e2e::SpecialFolderPath(CSIDL_STARTMENU) + "\\Zemrid-1 v2.0.lnk",
            e2e::SpecialFolderPath(CSIDL_DESKTOPDIRECTORY) + "\\Zemrid-1.lnk",
            group + "\\Zemrid-1 Kuran Araştırma Sistemi.lnk",
            group + "\\Zemrid-1 Dokümantasyon.lnk",
            group + "\\Zemrid-1 Yardım.lnk",
            group + "\\Zemrid-1 Web Sitesi.lnk"};
  }
  static bool DocumentTypeThere(const std::string& name) {
    return e2e::ReadRegistryString(HKEY_CLASSES_ROOT, name + "\\Shell\\Default_Action\\command", "")
        .has_value();
  }

  // Nothing of the installation is left but what `stays` names (below the
  // installation folder; empty: the folder is gone too).
  void ExpectRemoved(const std::vector<std::string>& stays = {}) const {
    if (stays.empty()) {
      EXPECT_FALSE(e2e::FolderExists(Installed())) << "the installation folder stays";
    } else {
      std::vector<std::string> left;
      for (const e2e::TreeEntry& entry : e2e::ListTree(Installed())) left.push_back(entry.path);
      EXPECT_THAT(left, ::testing::UnorderedElementsAreArray(stays));
    }
    for (const std::string& shortcut : ShortcutPaths()) {
      EXPECT_FALSE(e2e::FileExists(shortcut)) << shortcut;
    }
    EXPECT_FALSE(e2e::FolderExists(GroupFolder()));
    for (const char* key : {".zmr", "zmr", ".fhr", "fhr"}) {
      EXPECT_FALSE(e2e::ReadRegistryString(HKEY_CLASSES_ROOT, key, "").has_value()) << key;
    }
    EXPECT_FALSE(e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").has_value());
    // The uninstaller goes at the next restart, with its folder; its record is gone.
    const std::vector<std::string> queued = e2e::PendingRestartOperations();
    EXPECT_THAT(queued, ::testing::Contains(UninstallFolder()));
    for (const e2e::TreeEntry& entry : e2e::ListTree(UninstallFolder())) {
      EXPECT_THAT(queued, ::testing::Contains(UninstallFolder() + "\\" + entry.path));
    }
    ExpectRestartQueueOnlyInTheUninstallFolder();
  }

  core::TComApartment com_;
  testing_support::TempDir source_;
  testing_support::TempDir target_;
  const std::string install_dir_ = target_.Path("Zemrid1v2");
};

TEST_F(UninstallationTest, InstallationWritesTheRecordTheUninstallerAndTheEntry) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);

  const setup::install::TRecordReading reading = Record();
  ASSERT_EQ(reading.Status, TRecordStatus::Read) << reading.Why;
  EXPECT_TRUE(reading.Complete);
  EXPECT_EQ(reading.Record.Location, Installed());
  EXPECT_THAT(reading.Record.Files,
              ElementsAre("Zemrid1.exe", "okubeni.rtf", "zemrid1.chm", "_zemriddata\\fatiha.zmr",
                          "_zemriddata\\fihrist.fhr"));
  EXPECT_THAT(reading.Record.Folders, ::testing::ElementsAreArray(release::kWorkingFolderNames));
  std::vector<std::string> shortcuts;
  for (const auto& shortcut : reading.Record.Shortcuts) {
    shortcuts.push_back(std::to_string(static_cast<int>(shortcut.Folder)) + " " +
                        shortcut.FileName);
  }
  EXPECT_THAT(shortcuts,
              ElementsAre("0 Zemrid-1 v2.0.lnk", "1 Zemrid-1.lnk",
                          "2 Zemrid-1 Kuran Araştırma Sistemi.lnk", "2 Zemrid-1 Dokümantasyon.lnk",
                          "2 Zemrid-1 Yardım.lnk", "2 Zemrid-1 Web Sitesi.lnk"));
  EXPECT_TRUE(reading.Record.DocumentTypes);
  EXPECT_EQ(e2e::ReadFileBytes(UninstallFolder() + "\\kaldir.exe"), kFakeUninstaller);
  for (const char* own : {release::kUninstallerFileName, release::kRecordFileName}) {
    EXPECT_FALSE(e2e::FileExists(Installed(own))) << own << " in the installation folder";
  }

  const auto value = [](const std::string& name) {
    return e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, name).value_or("<missing>");
  };
  EXPECT_EQ(value("DisplayName"), "Zemrid-1 v2.0");
  EXPECT_EQ(value("DisplayVersion"), "2.0");
  EXPECT_EQ(value("DisplayIcon"), Installed("Zemrid1.exe"));
  EXPECT_EQ(value("InstallLocation"), Installed());
  EXPECT_EQ(value("UninstallString"), "\"" + UninstallFolder() + "\\kaldir.exe\"");
  EXPECT_EQ(value("URLInfoAbout"), "http://www.zemrid.com");
  EXPECT_EQ(value("Publisher"), setup::kPublisher);
  SYSTEMTIME today;
  GetLocalTime(&today);
  EXPECT_EQ(value("InstallDate"),
            std::to_string(today.wYear * 10000 + today.wMonth * 100 + today.wDay));
  const auto number = [](const std::string& name) {
    return e2e::ReadRegistryDword(HKEY_LOCAL_MACHINE, kEntryKey, name);
  };
  EXPECT_EQ(number("NoModify"), 1u);
  EXPECT_EQ(number("NoRepair"), 1u);
  std::int64_t bytes = 0;
  for (const std::string& folder : {Installed(), UninstallFolder()}) {
    for (const e2e::TreeEntry& entry : e2e::ListTree(folder)) bytes += entry.size;
  }
  EXPECT_GT(bytes, 20000);
  EXPECT_EQ(number("EstimatedSize"), static_cast<DWORD>((bytes + 1023) / 1024));
  EXPECT_FALSE(e2e::ReadRegistryString(HKEY_LOCAL_MACHINE,
                                       "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                       "Zemrid-1 v2.0",
                                       "DisplayName")
                   .has_value())
      << "the entry belongs in the 32-bit view";
}

TEST_F(UninstallationTest, RemovesWhatWasInstalledAndKeepsWhatTheUserMade) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  for (const std::string& shortcut : ShortcutPaths()) ASSERT_TRUE(e2e::FileExists(shortcut));
  e2e::WriteFileBytes(Installed("_kullanicidata\\notlarım.txt"), "benim");
  e2e::WriteFileBytes(Installed("benim.txt"), "benim");

  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Removed);
  EXPECT_THAT(
      observer.events,
      ElementsAre("asked", std::string(texts::kUninstallDone) + "\r\n\r\n" +
                               texts::kUninstallKeptFolder + Installed("_kullanicidata") +
                               "\r\n\r\n" + texts::kUninstallKeptInstallFolder + Installed()));
  ExpectRemoved({"_kullanicidata", "_kullanicidata\\notlarım.txt", "benim.txt"});
}

TEST_F(UninstallationTest, NoChangesNothing) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  const std::vector<e2e::TreeEntry> before = e2e::ListTree(Installed());
  AnsweringObserver observer;
  observer.confirm = false;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Declined);
  EXPECT_THAT(observer.events, ElementsAre("asked"));
  EXPECT_EQ(e2e::ListTree(Installed()).size(), before.size());
  for (const std::string& shortcut : ShortcutPaths()) EXPECT_TRUE(e2e::FileExists(shortcut));
  EXPECT_TRUE(DocumentTypeThere("zmr"));
  EXPECT_TRUE(e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").has_value());
  EXPECT_TRUE(e2e::FileExists(RecordPath()));
}

// Lines that lead out of the installation folder are skipped, and a document
// type another program took over stays.
TEST_F(UninstallationTest, HostileRecordTouchesNothingOutside) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  e2e::WriteFileBytes(target_.Path("x.txt"), "outside");
  e2e::CreateFolders(target_.Path("Zemrid1v2.x"));
  e2e::WriteFileBytes(target_.Path("Zemrid1v2.x\\x.txt"), "outside");
  const std::string outside_drive = e2e::WindowsPathFromUnix("/tmp") + "\\zemrid-outside.txt";
  e2e::WriteFileBytes(outside_drive, "outside");
  std::string text = e2e::ReadFileBytes(RecordPath());
  const std::string hostile = "file ..\\x.txt\r\nfile ..\\Zemrid1v2.x\\x.txt\r\nfile " +
                              outside_drive + "\r\nfile \\\\?\\" + outside_drive +
                              "\r\nfile nul\r\nfile okubeni.rtf:s\r\nfolder ..\r\n";
  // Among the entries, after the record's head (its folder and the folder's id).
  text.insert(text.find("\r\nfile ") + 2, hostile);
  e2e::WriteFileBytes(RecordPath(), text);
  const std::string other = "\"C:\\windows\\notepad.exe\" \"%1\"";
  e2e::SetRegistryString(HKEY_CLASSES_ROOT, "zmr\\Shell\\Default_Action\\command", "", other);

  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Removed);
  EXPECT_EQ(e2e::ReadFileBytes(target_.Path("x.txt")), "outside");
  EXPECT_EQ(e2e::ReadFileBytes(target_.Path("Zemrid1v2.x\\x.txt")), "outside");
  EXPECT_EQ(e2e::ReadFileBytes(outside_drive), "outside");
  e2e::DeleteFileIfThere(outside_drive);
  EXPECT_FALSE(e2e::FolderExists(Installed()));
  EXPECT_EQ(e2e::ReadRegistryString(HKEY_CLASSES_ROOT, "zmr\\Shell\\Default_Action\\command", ""),
            other);
  EXPECT_EQ(e2e::ReadRegistryString(HKEY_CLASSES_ROOT, ".zmr", ""), "zmr");
  EXPECT_FALSE(DocumentTypeThere("fhr"));
  EXPECT_FALSE(e2e::ReadRegistryString(HKEY_CLASSES_ROOT, ".fhr", "").has_value());
}

struct RefusedRecordCase {
  std::string name;
  std::function<std::string(const std::string&)> damage;
};

class RefusedRecordTest : public UninstallationTest,
                          public ::testing::WithParamInterface<RefusedRecordCase> {};

TEST_P(RefusedRecordTest, RemovesNothingAndSaysSo) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  e2e::WriteFileBytes(RecordPath(), GetParam().damage(e2e::ReadFileBytes(RecordPath())));
  const std::size_t files_before = e2e::ListTree(Installed()).size();
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Refused);
  ASSERT_EQ(observer.events.size(), 2u);
  EXPECT_THAT(observer.events[1],
              ::testing::StartsWith(std::string(texts::kUninstallRecordUnusable) + RecordPath()));
  EXPECT_EQ(e2e::ListTree(Installed()).size(), files_before);
  EXPECT_TRUE(DocumentTypeThere("zmr"));
  EXPECT_TRUE(e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").has_value());
}

std::string WithoutFirstLines(const std::string& text, int lines) {
  std::size_t at = 0;
  for (int i = 0; i < lines; ++i) at = text.find("\r\n", at) + 2;
  return text.substr(at);
}

INSTANTIATE_TEST_SUITE_P(
    Records, RefusedRecordTest,
    ::testing::Values(
        RefusedRecordCase{"ten_megabyte_line",
                          [](const std::string& text) {
                            return text + "file " + std::string(10 * 1024 * 1024, 'a') + "\r\n";
                          }},
        RefusedRecordCase{"no_location",
                          [](const std::string& text) {
                            return "Zemrid-1 uninstall record 2\r\n" + WithoutFirstLines(text, 2);
                          }},
        RefusedRecordCase{"entry_after_the_end",
                          [](const std::string& text) { return text + "file x.txt\r\n"; }},
        RefusedRecordCase{"unknown_entry",
                          [](const std::string& text) {
                            return text.substr(0, text.size() - WithoutFirstLines(text, 2).size()) +
                                   "registry HKLM\r\n" + WithoutFirstLines(text, 2);
                          }}),
    testing_support::CaseName());

// A record cut off by a kill names everything that may exist: all of it goes.
struct CutRecordCase {
  std::string name;
  std::function<std::string(const std::string&)> cut;
};

class CutRecordTest : public UninstallationTest,
                      public ::testing::WithParamInterface<CutRecordCase> {};

TEST_P(CutRecordTest, RemovesWhatItNames) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  e2e::WriteFileBytes(RecordPath(), GetParam().cut(e2e::ReadFileBytes(RecordPath())));
  ASSERT_FALSE(Record().Complete);
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Removed);
  EXPECT_THAT(observer.events, ElementsAre("asked", texts::kUninstallDone));
  ExpectRemoved();
}

INSTANTIATE_TEST_SUITE_P(Records, CutRecordTest,
                         ::testing::Values(CutRecordCase{"without_its_end",
                                                         [](const std::string& text) {
                                                           return text.substr(0, text.size() - 5);
                                                         }},
                                           CutRecordCase{"inside_a_last_entry_never_made",
                                                         [](const std::string& text) {
                                                           return text.substr(0, text.size() - 5) +
                                                                  "file kald";
                                                         }}),
                         testing_support::CaseName());

// setup.1 missing: the program files, the working folders and the entry are
// there, and they go as everything else does.
TEST_F(UninstallationTest, FailedInstallationCanBeRemoved) {
  WriteArchives();
  e2e::DeleteFileIfThere(Source("setup.1"));
  ASSERT_EQ(Install(), TInstallOutcome::Failed);
  ASSERT_TRUE(e2e::FileExists(Installed("Zemrid1.exe")));
  EXPECT_TRUE(Record().Complete);
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Removed);
  ExpectRemoved();
}

// An installation killed while it replaced the uninstaller or the record
// leaves the half-written replacement beside it: it goes with them.
TEST_F(UninstallationTest, HalfWrittenReplacementsGoWithTheUninstaller) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  e2e::WriteFileBytes(UninstallFolder() + "\\kaldir.exe.new", "MZ half");
  e2e::WriteFileBytes(UninstallFolder() + "\\kaldir.dat.new", "Zemrid-1 uninstall");
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Removed);
  ExpectRemoved();
}

// A second installation into the same folder adds its files to the record.
TEST_F(UninstallationTest, SecondInstallationMergesItsFiles) {
  WriteArchives({"Zemrid1.exe", "okubeni.rtf", "zemrid1.chm", "eski.dll"});
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  WriteArchives({"Zemrid1.exe", "okubeni.rtf", "zemrid1.chm", "yeni.dll"});
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  const setup::install::TRecordReading reading = Record();
  EXPECT_THAT(reading.Record.Files,
              ElementsAre("Zemrid1.exe", "okubeni.rtf", "zemrid1.chm", "eski.dll",
                          "_zemriddata\\fatiha.zmr", "_zemriddata\\fihrist.fhr", "yeni.dll"));
  EXPECT_EQ(reading.Record.Shortcuts.size(), 6u);
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Removed);
  ExpectRemoved();
}

// One into another folder moves the entry and the record there: the first
// folder is left as it is, as the entry no longer names it.
TEST_F(UninstallationTest, InstallationElsewhereMovesTheEntry) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  const std::string first = install_dir_;
  const std::string second = target_.Path("Başka\\Zemrid1v2");
  e2e::CreateFolders(target_.Path("Başka"));
  SilentInstallObserver silent;
  ASSERT_EQ(
      RunInstallation({source_.Path(), second, "http://www.zemrid.com", kFakeUninstaller}, silent),
      TInstallOutcome::Installed);
  EXPECT_EQ(e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "InstallLocation"), second);
  EXPECT_EQ(Record().Record.Location, second);
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Removed);
  EXPECT_FALSE(e2e::FolderExists(second));
  EXPECT_TRUE(e2e::FileExists(first + "\\Zemrid1.exe"));
}

TEST_F(UninstallationTest, WithoutAnEntryNothingIsDone) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  const std::string uninstaller = RegisteredUninstaller();
  e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, kEntryKey);
  AnsweringObserver observer;
  EXPECT_EQ(RunUninstallation({uninstaller}, observer), TUninstallOutcome::NothingToDo);
  EXPECT_THAT(observer.events, ElementsAre(texts::kUninstallNotInstalled));
  EXPECT_TRUE(e2e::FileExists(Installed("Zemrid1.exe")));
}

// Only the uninstaller the entry names removes anything: a copy elsewhere
// (in a folder anyone may write) does nothing.
TEST_F(UninstallationTest, AnotherCopyOfTheUninstallerDoesNothing) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  const std::string copy = target_.Path("kaldir.exe");
  e2e::CopyFileTo(RegisteredUninstaller(), copy);
  AnsweringObserver observer;
  EXPECT_EQ(RunUninstallation({copy}, observer), TUninstallOutcome::NothingToDo);
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_THAT(observer.events[0], ::testing::StartsWith(texts::kUninstallNotThisInstallation));
  EXPECT_TRUE(e2e::FileExists(Installed("Zemrid1.exe")));
}

// The installed program runs and holds one of its files: the user is asked
// to close it. Cancel leaves a state that can be removed later; Retry after
// it has ended finishes the job.
TEST_F(UninstallationTest, ProgramInUseAsksToCloseIt) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  e2e::CopyFileTo(e2e::WindowsPathFromUnix(ZEMRID_TEST_STAND_IN_EXE), Installed("Zemrid1.exe"));
  std::optional<e2e::Process> program = e2e::Process::Start(Installed("Zemrid1.exe"));
  std::optional<core::TUniqueHandle> held = e2e::HoldFile(Installed("okubeni.rtf"));

  AnsweringObserver cancel;
  cancel.retry = [] { return false; };
  EXPECT_EQ(Uninstall(cancel), TUninstallOutcome::Stopped);
  EXPECT_THAT(cancel.events, ElementsAre("asked", "program running"));
  EXPECT_TRUE(e2e::FileExists(Installed("zemrid1.chm")));
  EXPECT_TRUE(DocumentTypeThere("zmr"));
  EXPECT_TRUE(e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").has_value());

  AnsweringObserver retry;
  retry.retry = [&] {
    held.reset();
    program->Kill();
    return true;
  };
  EXPECT_EQ(Uninstall(retry), TUninstallOutcome::Removed);
  EXPECT_THAT(retry.events, ElementsAre("asked", "program running", texts::kUninstallDone));
  ExpectRemoved();
}

// A file held by some other program while Zemrid-1 does not run stays and
// the closing box names it: nothing is queued for the restart by a path in a
// folder others may change.
TEST_F(UninstallationTest, FileHeldByAnotherProgramIsNamedNotQueued) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  const core::TUniqueHandle held = e2e::HoldFile(Installed("zemrid1.chm"));
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Removed);
  ASSERT_EQ(observer.events.size(), 2u);
  EXPECT_EQ(observer.events[1], std::string(texts::kUninstallDone) + "\r\n\r\n" +
                                    texts::kUninstallKeptInstallFolder + Installed() + "\r\n\r\n" +
                                    texts::kUninstallNotRemoved + "\r\n" +
                                    Installed("zemrid1.chm"));
  EXPECT_TRUE(e2e::FileExists(Installed("zemrid1.chm")));
  EXPECT_FALSE(e2e::FileExists(Installed("okubeni.rtf")));
  EXPECT_FALSE(e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").has_value());
  EXPECT_THAT(e2e::PendingRestartOperations(), ::testing::Not(::testing::IsEmpty()));
  ExpectRestartQueueOnlyInTheUninstallFolder();
}

// Someone made the installation folder beforehand and put an uninstaller and
// a record of their own in it, the program held open so it cannot be
// replaced: none of it is taken as ours, and the entry runs our uninstaller.
TEST_F(UninstallationTest, PlantedUninstallerInTheInstallationFolderIsNeverRun) {
  WriteArchives();
  e2e::CreateFolders(Installed());
  e2e::WriteFileBytes(Installed("kaldir.exe"), "MZ planted");
  e2e::WriteFileBytes(Installed("kaldir.dat"), "Zemrid-1 uninstall record 2\r\nlocation C:\\\r\n");
  {
    const core::TUniqueHandle held = e2e::HoldFile(Installed("kaldir.exe"));
    ASSERT_EQ(Install(), TInstallOutcome::Installed);
  }
  EXPECT_EQ(RegisteredUninstaller(), UninstallFolder() + "\\kaldir.exe");
  EXPECT_EQ(e2e::ReadFileBytes(RegisteredUninstaller()), kFakeUninstaller);
  EXPECT_EQ(Record().Record.Location, Installed());
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Removed);
  ExpectRemoved({"kaldir.dat", "kaldir.exe"});
  EXPECT_EQ(e2e::ReadFileBytes(Installed("kaldir.exe")), "MZ planted");
}

// An archive may carry a file of the uninstaller's name: it is one of the
// program's files, installed and removed as they are.
TEST_F(UninstallationTest, ArchiveFileNamedLikeTheUninstallerIsAProgramFile) {
  WriteArchives({"Zemrid1.exe", "okubeni.rtf", "zemrid1.chm", "kaldir.exe", "kaldir.dat"});
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  EXPECT_EQ(e2e::ReadFileBytes(Installed("kaldir.exe")), "kaldir.exe");
  EXPECT_EQ(e2e::ReadFileBytes(RegisteredUninstaller()), kFakeUninstaller);
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Removed);
  ExpectRemoved();
}

// Someone else took the uninstaller folder's name beforehand (here a file;
// on Windows also a folder whose owner or access list lets others change
// it): the installation makes one of a fresh name beside it, and a later
// installation finds that one through the entry.
TEST_F(UninstallationTest, UninstallFolderNameTakenBySomeoneElse) {
  WriteArchives();
  e2e::WriteFileBytes(UninstallFolder(), "taken");
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  const std::string uninstaller = RegisteredUninstaller();
  EXPECT_THAT(uninstaller, ::testing::StartsWith(UninstallFolder() + " {"));
  EXPECT_EQ(e2e::ReadFileBytes(uninstaller), kFakeUninstaller);
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  EXPECT_EQ(RegisteredUninstaller(), uninstaller);
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Removed);
  EXPECT_FALSE(e2e::FolderExists(Installed()));
  EXPECT_EQ(e2e::ReadFileBytes(UninstallFolder()), "taken");
}

// The base folder does not exist: the one-level creation of the installation
// folder fails and the engine makes the folders; the entry still leads to an
// uninstaller that is there.
TEST_F(UninstallationTest, MissingBaseFolderStillGetsItsUninstaller) {
  WriteArchives();
  const std::string install_dir = target_.Path("Yok\\Alt\\Zemrid1v2");
  SilentInstallObserver silent;
  ASSERT_EQ(RunInstallation(
                {source_.Path(), install_dir, "http://www.zemrid.com", kFakeUninstaller}, silent),
            TInstallOutcome::Installed);
  EXPECT_TRUE(e2e::FileExists(install_dir + "\\Zemrid1.exe"));
  EXPECT_EQ(e2e::ReadFileBytes(RegisteredUninstaller()), kFakeUninstaller);
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Removed);
  EXPECT_FALSE(e2e::FolderExists(install_dir));
}

// An entry whose record is gone: nothing the installation made is touched,
// as no one can say what it was; the entry and the uninstaller go and the
// box says so.
TEST_F(UninstallationTest, EntryWithoutRecordRemovesOnlyItself) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  e2e::DeleteFileIfThere(RecordPath());
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::RemovedWithoutRecord);
  EXPECT_THAT(observer.events,
              ElementsAre("asked", std::string(texts::kUninstallNoRecord) + "\r\n\r\n" +
                                       texts::kUninstallKeptInstallFolder + Installed()));
  EXPECT_FALSE(e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").has_value());
  EXPECT_TRUE(e2e::FileExists(Installed("Zemrid1.exe")));
  EXPECT_TRUE(DocumentTypeThere("zmr"));
  ExpectRestartQueueOnlyInTheUninstallFolder();
}

// The installation folder was put aside and a link put in its place, to a
// folder whose files the uninstaller would then delete: it is refused, and
// nothing anywhere is removed.
TEST_F(UninstallationTest, LinkAtTheInstallationFolderIsRefused) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  const std::string linked = e2e::WindowsPathFromUnix(ZEMRID_LINKED_INSTALL);
  const std::string link = linked + "\\Zemrid1v2";
  e2e::WriteFileBytes(linked + "\\elsewhere\\Zemrid1.exe", "someone else's");
  std::string text = e2e::ReadFileBytes(RecordPath());
  text.replace(text.find(Installed()), Installed().size(), link);
  e2e::WriteFileBytes(RecordPath(), text);

  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Refused);
  EXPECT_THAT(observer.events,
              ElementsAre("asked", ::testing::StartsWith(texts::kUninstallFolderIsLink + link)));
  EXPECT_EQ(e2e::ReadFileBytes(linked + "\\elsewhere\\Zemrid1.exe"), "someone else's");
  EXPECT_TRUE(e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").has_value());
  EXPECT_TRUE(DocumentTypeThere("zmr"));
  e2e::DeleteFileIfThere(linked + "\\elsewhere\\Zemrid1.exe");
}

// Names as Windows has them: byte 0x7F is a character like any, Ç and ç are
// one name, ı and I are two. Each name the installation writes is one its
// record holds once, and the removal leaves nothing.
TEST_F(UninstallationTest, NamesAsWindowsHasThemAreRecordedAndRemoved) {
  WriteArchives();
  const auto stored = [](const std::string& utf8) {
    return "C:\\veri\\" + backup::Utf8ToCp1254(utf8).value();
  };
  testing_support::ArchiveBytes()
      .Header("Veri", 10)
      .File(stored("a\x7F"
                   "b.zmr"),
            "silinmez sanılan")
      .File(stored("Çizim.zmr"), "büyük")
      .File(stored("çizim.zmr"), "küçük")
      .File(stored("kıble.zmr"), "noktasız")
      .File(stored("KIBLE.zmr"), "büyük")
      .File(stored("İnşirah.zmr"), "noktalı")
      .End()
      .Save(Source("setup.1"));
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  std::vector<std::string> data;
  for (const e2e::TreeEntry& entry : e2e::ListTree(Installed("_zemriddata"))) {
    data.push_back(entry.path);
  }
  EXPECT_EQ(data.size(), 5u) << ::testing::PrintToString(data);
  std::vector<std::string> recorded;
  for (const std::string& file : Record().Record.Files) {
    if (file.rfind("_zemriddata\\", 0) == 0) recorded.push_back(file);
  }
  EXPECT_THAT(recorded, ElementsAre("_zemriddata\\a\x7F"
                                    "b.zmr",
                                    "_zemriddata\\Çizim.zmr", "_zemriddata\\kıble.zmr",
                                    "_zemriddata\\KIBLE.zmr", "_zemriddata\\İnşirah.zmr"));
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Removed);
  ExpectRemoved();
}

// An entry the record cannot hold, or one that would make it larger than the
// uninstaller reads, is refused before anything is made of it, and the
// record on disk stays what it was: every line before it, whole.
TEST(RecordJournal, RefusesWhatTheRecordCannotHoldAndKeepsWhatItHas) {
  namespace install = setup::install;
  testing_support::TempDir folder;
  const std::string path = folder.Path("kaldir.dat");
  install::TInstallRecord start;
  start.Location = "C:\\Zemrid1v2";
  start.Files = {"Zemrid1.exe"};
  install::TRecordJournal journal(path, start);
  journal.Append(install::FileLine("okubeni.rtf"));
  EXPECT_THROW(journal.Append(install::FileLine("..\\x.txt")), setup::platform::EPlatformError);
  const std::string long_name(900, 'a');
  std::size_t appended = 0;
  try {
    for (;; ++appended) {
      journal.Append(install::FileLine("_zemriddata\\" + std::to_string(appended) + long_name));
    }
  } catch (const setup::platform::EPlatformError&) {
  }
  journal.Flush();
  const std::string text = e2e::ReadFileBytes(path);
  EXPECT_LE(text.size(), install::kRecordMaxBytes);
  const install::TRecordReading reading = install::ParseRecord(text);
  ASSERT_EQ(reading.Status, TRecordStatus::Read) << reading.Why;
  EXPECT_FALSE(reading.Complete);
  EXPECT_EQ(reading.Record.Files.size(), 2 + appended);
  EXPECT_GT(appended, 1000u);
}

// The installation fails at each of its writes in turn (the engine looks at
// the window after every block it writes; here that look fails), as a kill
// there would stop it. Before each failure and after it, the record on disk
// names every file and folder there is; and the entry's uninstaller then
// removes everything.
class FailingObserver : public SilentInstallObserver {
 public:
  FailingObserver(int fail_at, std::function<void()> check)
      : fail_at_(fail_at), check_(std::move(check)) {}
  void ProcessMessages() override {
    check_();
    if (++looks_ == fail_at_) throw std::runtime_error("a write failed here");
  }

 private:
  const int fail_at_;
  std::function<void()> check_;
  int looks_ = 0;
};

TEST_F(UninstallationTest, RecordNamesEveryFileWhereverTheInstallationFails) {
  WriteArchives({"Zemrid1.exe", "okubeni.rtf", "zemrid1.chm", "büyük.dll"});
  const auto record_names_everything = [this] {
    if (!e2e::FolderExists(Installed())) return;
    // Read as another program may while the installation appends to it.
    const setup::install::TRecordReading reading =
        setup::install::ParseRecord(e2e::ReadFileBytes(RecordPath()));
    ASSERT_EQ(reading.Status, TRecordStatus::Read) << reading.Why;
    std::set<std::string> named;
    for (const std::string& path : reading.Record.Files) named.insert(FoldedName(path));
    for (const std::string& path : reading.Record.Folders) named.insert(FoldedName(path));
    for (const e2e::TreeEntry& entry : e2e::ListTree(Installed())) {
      EXPECT_EQ(named.count(FoldedName(entry.path)), 1u) << entry.path << " is not in the record";
    }
  };
  int fail_at = 1;
  for (;; ++fail_at) {
    SCOPED_TRACE("failing at write " + std::to_string(fail_at));
    FailingObserver observer(fail_at, record_names_everything);
    const TInstallOutcome outcome = RunInstallation(
        {source_.Path(), install_dir_, "http://www.zemrid.com", kFakeUninstaller}, observer);
    record_names_everything();
    if (outcome == TInstallOutcome::Installed) break;
    EXPECT_EQ(outcome, TInstallOutcome::Failed);
    AnsweringObserver removal;
    EXPECT_EQ(Uninstall(removal), TUninstallOutcome::Removed);
    ExpectRemoved();
    if (HasFailure()) return;
  }
  EXPECT_GT(fail_at, 5) << "too few writes to fail at";
}

// A key below the entry that no one may open, as a program the uninstaller
// does not know may leave one: the registry refuses to delete it, and with
// it the entry. Unlock, or the end of the scope, gives everyone every right
// again (its owner may always change its rights).
class UndeletableKey {
 public:
  explicit UndeletableKey(const std::string& key) : key_(key) {
    core::TLocalMemory<PSECURITY_DESCRIPTOR> denied;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(D;;KA;;;WD)", SDDL_REVISION_1,
                                                              denied.receive(), nullptr)) {
      e2e::ThrowLastError("ConvertStringSecurityDescriptorToSecurityDescriptorW");
    }
    // Wine takes a key's rights from RegSetKeySecurity, not from its creation.
    core::TUniqueKey handle;
    LONG result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, core::Widen(key_).c_str(), 0, nullptr, 0,
                                  WRITE_DAC, nullptr, handle.receive(), nullptr);
    if (result != ERROR_SUCCESS) e2e::ThrowWin32Error("RegCreateKeyExW " + key_, result);
    result = RegSetKeySecurity(handle.get(), DACL_SECURITY_INFORMATION, denied.get());
    if (result != ERROR_SUCCESS) e2e::ThrowWin32Error("RegSetKeySecurity " + key_, result);
  }
  ~UndeletableKey() { Unlock(); }
  UndeletableKey(const UndeletableKey&) = delete;
  UndeletableKey& operator=(const UndeletableKey&) = delete;

  void Unlock() {
    core::TLocalMemory<PSECURITY_DESCRIPTOR> allowed;
    core::TUniqueKey handle;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)", SDDL_REVISION_1,
                                                             allowed.receive(), nullptr) &&
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, core::Widen(key_).c_str(), 0, WRITE_DAC,
                      handle.receive()) == ERROR_SUCCESS) {
      RegSetKeySecurity(handle.get(), DACL_SECURITY_INFORMATION, allowed.get());
    }
  }

 private:
  const std::string key_;
};

// With and without the record: what the closing box says and what the
// removal returns, when the entry goes and when it stays.
struct EntryCase {
  std::string name;
  bool record;
  TUninstallOutcome gone;
  std::string gone_box;
  TUninstallOutcome stays;
  std::string stays_box;      // followed by kUninstallEntryStays
  bool install_folder_named;  // the box ends naming the installation folder, which stays
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class EntryRemovalTest : public UninstallationTest,
                         public ::testing::WithParamInterface<EntryCase> {
 protected:
  void InstallAsTheCaseWants() {
    WriteArchives();
    ASSERT_EQ(Install(), TInstallOutcome::Installed);
    if (!GetParam().record) e2e::DeleteFileIfThere(RecordPath());
  }
  std::string BoxEnd() const {
    return GetParam().install_folder_named
               ? "\r\n\r\n" + std::string(texts::kUninstallKeptInstallFolder) + Installed()
               : std::string();
  }
  // The entry went whole and its uninstaller goes at the next restart.
  void ExpectEntryAndUninstallerGone() const {
    EXPECT_FALSE(shell_test::KeyExists(HKEY_LOCAL_MACHINE, kEntryKey));
    EXPECT_FALSE(e2e::FileExists(RecordPath()));
    const std::vector<std::string> queued = e2e::PendingRestartOperations();
    EXPECT_THAT(queued, ::testing::Contains(UninstallFolder()));
    const std::vector<e2e::TreeEntry> left = e2e::ListTree(UninstallFolder());
    EXPECT_EQ(left.size(), 1u) << "only the uninstaller, moved aside";
    for (const e2e::TreeEntry& entry : left) {
      EXPECT_THAT(queued, ::testing::Contains(UninstallFolder() + "\\" + entry.path));
    }
    ExpectRestartQueueOnlyInTheUninstallFolder();
  }
};

// Keys that another program put below the entry go with it.
TEST_P(EntryRemovalTest, KeysBelowTheEntryGoWithIt) {
  InstallAsTheCaseWants();
  e2e::SetRegistryString(HKEY_LOCAL_MACHINE, kEntryKey + "\\Sub\\Deeper", "Value", "x");
  e2e::SetRegistryString(HKEY_LOCAL_MACHINE, kEntryKey + "\\Another", "", "y");
  ASSERT_TRUE(shell_test::KeyExists(HKEY_LOCAL_MACHINE, kEntryKey + "\\Sub\\Deeper"));

  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), GetParam().gone);
  EXPECT_THAT(observer.events, ElementsAre("asked", GetParam().gone_box + BoxEnd()));
  ExpectEntryAndUninstallerGone();
}

// An entry the registry will not delete still names its uninstaller: the
// uninstaller and its record stay, nothing is queued for the restart, and
// the box names the key. Once the key can go, a new run finishes.
TEST_P(EntryRemovalTest, AnEntryThatCannotGoKeepsItsUninstaller) {
  InstallAsTheCaseWants();
  const std::string uninstaller = RegisteredUninstaller();
  UndeletableKey locked(kEntryKey + "\\Kilitli");

  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), GetParam().stays);
  ASSERT_EQ(observer.events.size(), 2u);
  EXPECT_EQ(observer.events[0], "asked");
  const std::string box_start =
      GetParam().stays_box + "\r\n\r\n" + texts::kUninstallEntryStays +
      "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\"
      "Uninstall\\Zemrid-1 v2.0\r\n";
  EXPECT_THAT(observer.events[1], ::testing::StartsWith(box_start));
  EXPECT_THAT(observer.events[1], ::testing::EndsWith(BoxEnd()));
  EXPECT_GT(observer.events[1].size(), box_start.size() + BoxEnd().size()) << "no reason given";

  EXPECT_EQ(RegisteredUninstaller(), uninstaller);
  EXPECT_EQ(e2e::ReadFileBytes(uninstaller), kFakeUninstaller);
  EXPECT_TRUE(e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").has_value());
  EXPECT_THAT(e2e::PendingRestartOperations(), IsEmpty());
  if (GetParam().record) {
    // Emptied before the entry was tried, as everything it named is gone.
    const setup::install::TRecordReading reading = Record();
    ASSERT_EQ(reading.Status, TRecordStatus::Read) << reading.Why;
    EXPECT_THAT(reading.Record.Files, IsEmpty());
    EXPECT_FALSE(e2e::FolderExists(Installed()));
  } else {
    EXPECT_FALSE(e2e::FileExists(RecordPath()));
    EXPECT_TRUE(e2e::FileExists(Installed("Zemrid1.exe")));
  }

  locked.Unlock();
  AnsweringObserver again;
  EXPECT_EQ(Uninstall(again), GetParam().gone);
  EXPECT_THAT(again.events, ElementsAre("asked", GetParam().gone_box + BoxEnd()));
  ExpectEntryAndUninstallerGone();
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryRemovalTest,
    ::testing::Values(EntryCase{"with_record", true, TUninstallOutcome::Removed,
                                texts::kUninstallDone, TUninstallOutcome::Removed,
                                texts::kUninstallFilesRemoved, false},
                      EntryCase{"without_record", false, TUninstallOutcome::RemovedWithoutRecord,
                                texts::kUninstallNoRecord, TUninstallOutcome::Stopped,
                                texts::kUninstallNoRecordNothingRemoved, true}),
    testing_support::CaseName());

}  // namespace

namespace {

// A real folder to install into, a link (made by the build: Wine renames what
// a link leads to, not the link) to another folder that holds an
// installation's names, and a real folder of the same names to swap in.
class LinkedParentTest : public UninstallationTest {
 protected:
  LinkedParentTest() {
    // A case that ended in the middle left the folders exchanged.
    if (e2e::FolderExists(Fixture("Tools.real"))) Exchange();
    e2e::CreateFolders(Fixture("Tools"));
    for (const std::string& folder : {Fixture("other\\Zemrid1v2"), Fixture("Decoy\\Zemrid1v2")}) {
      e2e::CreateFolders(folder);
      for (const char* name : {"Zemrid1.exe", "okubeni.rtf", "zemrid1.chm"}) {
        e2e::WriteFileBytes(folder + "\\" + name, "someone else's");
      }
    }
  }

  static std::string Fixture(const std::string& below) {
    return e2e::WindowsPathFromUnix(ZEMRID_LINKED_PARENT) + "\\" + below;
  }
  static std::string Folder() { return Fixture("Tools\\Zemrid1v2"); }

  TInstallOutcome InstallThere(const std::string& folder) {
    WriteArchives();
    SilentInstallObserver observer;
    return RunInstallation({source_.Path(), folder, "http://www.zemrid.com", kFakeUninstaller},
                           observer);
  }

  // Tools and Decoy change places, or back; false when the system refused
  // (a folder held), and then nothing changed.
  static bool Exchange() {
    const std::wstring tools = core::Widen(Fixture("Tools"));
    const std::wstring decoy = core::Widen(Fixture("Decoy"));
    const std::wstring aside = core::Widen(Fixture("Tools.real"));
    if (!MoveFileW(tools.c_str(), aside.c_str())) return false;
    if (!MoveFileW(decoy.c_str(), tools.c_str())) {
      MoveFileW(aside.c_str(), tools.c_str());
      return false;
    }
    if (!MoveFileW(aside.c_str(), decoy.c_str())) return false;
    return true;
  }

  static void ExpectUntouched(const std::string& folder) {
    for (const char* name : {"Zemrid1.exe", "okubeni.rtf", "zemrid1.chm"}) {
      EXPECT_EQ(e2e::ReadFileBytes(folder + "\\" + name), "someone else's") << folder << name;
    }
  }

  // The record made to name the installation folder by another path, and
  // the folder found there, as a record of an installation there would.
  void RecordAt(const std::string& path) const {
    const backup::TPathInfo id = backup::QueryPath(path, true);
    char id_line[64];
    std::snprintf(id_line, sizeof id_line, "location-id %016llx %016llx",
                  static_cast<unsigned long long>(id.Volume),
                  static_cast<unsigned long long>(id.Index));
    std::string text = e2e::ReadFileBytes(RecordPath());
    const std::size_t id_at = text.find("location-id ");
    text.replace(id_at, text.find("\r\n", id_at) - id_at, id_line);
    text.replace(text.find(Folder()), Folder().size(), path);
    e2e::WriteFileBytes(RecordPath(), text);
  }
};

// Installed; then the record's folder is reached through a link above it, to
// another folder with the same names (as when C:\Tools is replaced by a
// link): nothing is removed there, the entry stays, and the box says why.
TEST_F(LinkedParentTest, ALinkAboveTheFolderIsRefused) {
  ASSERT_EQ(InstallThere(Folder()), TInstallOutcome::Installed);
  const std::string through_link = Fixture("link\\Zemrid1v2");
  RecordAt(through_link);
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Refused);
  EXPECT_THAT(
      observer.events,
      ElementsAre("asked", ::testing::StartsWith(texts::kUninstallFolderIsLink + through_link)));
  ExpectUntouched(Fixture("other\\Zemrid1v2"));
  EXPECT_TRUE(e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").has_value());
}

// Another real folder put in the installation folder's place (same path,
// same names) is not the folder the installation made: nothing is removed.
TEST_F(LinkedParentTest, AnotherFolderInItsPlaceIsRefused) {
  ASSERT_EQ(InstallThere(Folder()), TInstallOutcome::Installed);
  ASSERT_TRUE(Exchange());
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Refused);
  EXPECT_THAT(observer.events, ElementsAre("asked", texts::kUninstallFolderNotTheSame + Folder()));
  ExpectUntouched(Folder());
  EXPECT_TRUE(e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").has_value());
  // Put back, the same folder is removed as ever.
  ASSERT_TRUE(Exchange());
  AnsweringObserver again;
  EXPECT_EQ(Uninstall(again), TUninstallOutcome::Removed);
  EXPECT_FALSE(e2e::FolderExists(Folder()));
  ExpectUntouched(Fixture("Decoy\\Zemrid1v2"));
}

// The folder above the installation exchanged with another of the same
// names again and again while the removal runs: whichever the removal found,
// it never deletes in the other, and a second run finishes the job.
TEST_F(LinkedParentTest, ExchangingTheFoldersDuringTheRemovalReachesNothingElse) {
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(InstallThere(Folder()), TInstallOutcome::Installed) << round;
    std::atomic<bool> done{false};
    std::atomic<int> exchanges{0};
    std::thread exchanger([&] {
      for (int i = 0; i < 20000 && !done; ++i) {
        if (Exchange()) ++exchanges;
        std::this_thread::sleep_for(std::chrono::microseconds(30));
      }
    });
    AnsweringObserver observer;
    const TUninstallOutcome outcome = Uninstall(observer);
    done = true;
    exchanger.join();
    if (exchanges % 2 != 0) {
      ASSERT_TRUE(Exchange());
    }
    ExpectUntouched(Fixture("Decoy\\Zemrid1v2"));
    EXPECT_TRUE(outcome == TUninstallOutcome::Removed || outcome == TUninstallOutcome::Refused)
        << round;
    if (outcome == TUninstallOutcome::Refused) {
      AnsweringObserver again;
      EXPECT_EQ(Uninstall(again), TUninstallOutcome::Removed) << round;
    }
    // Wine resolves names below a held folder by the path it was opened by,
    // so files may be passed over while the folder above is elsewhere; the
    // folder held is never exchanged for another (Windows opens names below
    // a handle by the handle).
    const std::size_t left_over = e2e::FolderExists(Folder()) ? e2e::ListTree(Folder()).size() : 0;
    std::printf("round %d: %d exchanges, %s, %zu left\n", round, exchanges.load(),
                outcome == TUninstallOutcome::Removed ? "removed" : "refused first", left_over);
  }
}

// A link already at the installation folder when "Kur" is pressed: nothing is
// written through it, and the box names it.
TEST_F(LinkedParentTest, ALinkAtTheFolderBeforeTheInstallationIsRefused) {
  const std::string link = e2e::WindowsPathFromUnix(ZEMRID_LINKED_INSTALL) + "\\Zemrid1v2";
  WriteArchives();
  std::vector<std::string> messages;
  class Recording : public SilentInstallObserver {
   public:
    explicit Recording(std::vector<std::string>& shown) : shown_(shown) {}
    void ShowMessage(const std::string& text) override { shown_.push_back(text); }

   private:
    std::vector<std::string>& shown_;
  } observer(messages);
  EXPECT_EQ(
      RunInstallation({source_.Path(), link, "http://www.zemrid.com", kFakeUninstaller}, observer),
      TInstallOutcome::Failed);
  EXPECT_THAT(messages, ElementsAre(texts::kInstallFolderNotAFolder + link, texts::kInstallFailed));
  EXPECT_THAT(e2e::ListTree(e2e::WindowsPathFromUnix(ZEMRID_LINKED_INSTALL) + "\\elsewhere"),
              IsEmpty());
  EXPECT_FALSE(e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").has_value());
}

// A link at a folder above, there before "Kur": resolved once, and the
// folder it leads to is the one installed into, recorded and removed.
TEST_F(LinkedParentTest, ALinkAboveTheFolderBeforeTheInstallationIsResolvedOnce) {
  const std::string resolved = Fixture("other\\Zemrid1v2");
  ASSERT_EQ(InstallThere(Fixture("link\\Zemrid1v2")), TInstallOutcome::Installed);
  EXPECT_EQ(e2e::ReadFileBytes(resolved + "\\zemrid1.chm"), "zemrid1.chm");
  const setup::install::TRecordReading record = Record();
  ASSERT_EQ(record.Status, TRecordStatus::Read);
  EXPECT_TRUE(setup::install::IsInFolder(record.Record.Location, resolved) &&
              setup::install::IsInFolder(resolved, record.Record.Location))
      << record.Record.Location;
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Removed);
  EXPECT_FALSE(e2e::FolderExists(resolved));
  e2e::CreateFolders(resolved);
}

}  // namespace
