// The record and the entry an installation leaves, and the removal routine
// that works from them, under Wine without a window: answering observers
// stand in for the boxes; folders, registry and shell are the prefix's own.
#include "install/uninstallation.h"

#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <functional>
#include <string>
#include <vector>

#include "build_settings.h"
#include "case_name.h"
#include "common.h"
#include "core/win32_handles.h"
#include "driver/registry.h"
#include "files.h"
#include "install/install_record.h"
#include "install/installation.h"
#include "process.h"
#include "test_support.h"
#include "texts/texts.h"

namespace {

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
    e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, kEntryKey);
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
    return RunUninstallation({Installed(setup::install::kUninstallerFileName)}, observer);
  }

  setup::install::TRecordReading Record() const {
    return setup::install::ReadRecordFile(Installed(setup::install::kRecordFileName));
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
  EXPECT_THAT(reading.Record.Files,
              ElementsAre("Zemrid1.exe", "okubeni.rtf", "zemrid1.chm", "_zemriddata\\fatiha.zmr",
                          "_zemriddata\\fihrist.fhr"));
  EXPECT_THAT(reading.Record.Folders, ElementsAre("_zemriddata", "_calisma", "_kullanicidata"));
  std::vector<std::string> shortcuts;
  for (const auto& shortcut : reading.Record.Shortcuts) {
    shortcuts.push_back(std::to_string(static_cast<int>(shortcut.Folder)) + " " +
                        shortcut.FileName);
  }
  EXPECT_THAT(shortcuts,
              ElementsAre("0 Zemrid-1 v2.0.lnk", "1 Zemrid-1.lnk",
                          "2 Zemrid-1 Kuran Araştırma Sistemi.lnk", "2 Zemrid-1 Dokümantasyon.lnk",
                          "2 Zemrid-1 Yardım.lnk", "2 Zemrid-1 Web Sitesi.lnk"));
  EXPECT_EQ(e2e::ReadFileBytes(Installed("kaldir.exe")), kFakeUninstaller);

  const auto value = [](const std::string& name) {
    return e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, name).value_or("<missing>");
  };
  EXPECT_EQ(value("DisplayName"), "Zemrid-1 v2.0");
  EXPECT_EQ(value("DisplayVersion"), "2.0");
  EXPECT_EQ(value("DisplayIcon"), Installed("Zemrid1.exe"));
  EXPECT_EQ(value("InstallLocation"), Installed());
  EXPECT_EQ(value("UninstallString"), "\"" + Installed("kaldir.exe") + "\"");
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
  for (const e2e::TreeEntry& entry : e2e::ListTree(Installed())) bytes += entry.size;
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
  EXPECT_THAT(observer.events,
              ElementsAre("asked", std::string(texts::kUninstallDone) + "\r\n\r\n" +
                                       texts::kUninstallKeptFolder + Installed("_kullanicidata")));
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
}

// The record lies in a folder anyone may write to: lines that lead out of the
// folder are skipped, and a document type another program took over stays.
TEST_F(UninstallationTest, HostileRecordTouchesNothingOutside) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  e2e::WriteFileBytes(target_.Path("x.txt"), "outside");
  e2e::CreateFolders(target_.Path("Zemrid1v2.x"));
  e2e::WriteFileBytes(target_.Path("Zemrid1v2.x\\x.txt"), "outside");
  const std::string outside_drive = e2e::WindowsPathFromUnix("/tmp") + "\\zemrid-outside.txt";
  e2e::WriteFileBytes(outside_drive, "outside");
  std::string text = e2e::ReadFileBytes(Installed("kaldir.dat"));
  const std::string hostile = "file ..\\x.txt\r\nfile ..\\Zemrid1v2.x\\x.txt\r\nfile " +
                              outside_drive + "\r\nfile \\\\?\\" + outside_drive +
                              "\r\nfile nul\r\nfile okubeni.rtf:s\r\nfolder ..\r\n";
  text.insert(text.find("\r\n") + 2, hostile);
  e2e::WriteFileBytes(Installed("kaldir.dat"), text);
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
  e2e::WriteFileBytes(Installed("kaldir.dat"),
                      GetParam().damage(e2e::ReadFileBytes(Installed("kaldir.dat"))));
  const std::size_t files_before = e2e::ListTree(Installed()).size();
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::RecordRefused);
  ASSERT_EQ(observer.events.size(), 2u);
  EXPECT_THAT(observer.events[1],
              ::testing::StartsWith(std::string(texts::kUninstallRecordUnusable) +
                                    Installed("kaldir.dat")));
  EXPECT_EQ(e2e::ListTree(Installed()).size(), files_before);
  EXPECT_TRUE(DocumentTypeThere("zmr"));
  EXPECT_TRUE(e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Records, RefusedRecordTest,
    ::testing::Values(
        RefusedRecordCase{"ten_megabyte_line",
                          [](const std::string& text) {
                            return text + "file " + std::string(10 * 1024 * 1024, 'a') + "\r\n";
                          }},
        RefusedRecordCase{"cut_off", [](const std::string& text) { return text.substr(0, 40); }},
        RefusedRecordCase{"unknown_entry",
                          [](const std::string& text) {
                            return "Zemrid-1 uninstall record 1\r\nregistry HKLM\r\n" +
                                   text.substr(text.find("\r\n") + 2);
                          }}),
    testing_support::CaseName());

// setup.1 missing: the program files, the working folders and the entry are
// there, and they go as everything else does.
TEST_F(UninstallationTest, FailedInstallationCanBeRemoved) {
  WriteArchives();
  e2e::DeleteFileIfThere(Source("setup.1"));
  ASSERT_EQ(Install(), TInstallOutcome::Failed);
  ASSERT_TRUE(e2e::FileExists(Installed("Zemrid1.exe")));
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Removed);
  ExpectRemoved();
}

// A second installation into the same folder adds its files to the record;
// one into another folder moves the entry there.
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
  // The first folder's uninstaller is not the registered one any more.
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::NothingToDo);
  ASSERT_EQ(observer.events.size(), 1u);
  EXPECT_THAT(observer.events[0], ::testing::StartsWith(texts::kUninstallNotThisInstallation));
  EXPECT_TRUE(e2e::FileExists(first + "\\Zemrid1.exe"));
  EXPECT_TRUE(e2e::FileExists(second + "\\Zemrid1.exe"));
}

TEST_F(UninstallationTest, WithoutAnEntryNothingIsDone) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, kEntryKey);
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::NothingToDo);
  EXPECT_THAT(observer.events, ElementsAre(texts::kUninstallNotInstalled));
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

// A file held by some other program while Zemrid-1 does not run goes at the
// next restart, and the closing box names it.
TEST_F(UninstallationTest, FileHeldByAnotherProgramGoesAtRestart) {
  WriteArchives();
  ASSERT_EQ(Install(), TInstallOutcome::Installed);
  const core::TUniqueHandle held = e2e::HoldFile(Installed("zemrid1.chm"));
  AnsweringObserver observer;
  EXPECT_EQ(Uninstall(observer), TUninstallOutcome::Removed);
  ASSERT_EQ(observer.events.size(), 2u);
  EXPECT_NE(observer.events[1].find(texts::kUninstallAtRestart), std::string::npos)
      << observer.events[1];
  EXPECT_NE(observer.events[1].find(Installed("zemrid1.chm")), std::string::npos)
      << observer.events[1];
  EXPECT_TRUE(e2e::FileExists(Installed("zemrid1.chm")));
  EXPECT_FALSE(e2e::FileExists(Installed("okubeni.rtf")));
  EXPECT_FALSE(e2e::ReadRegistryString(HKEY_LOCAL_MACHINE, kEntryKey, "DisplayName").has_value());
}

}  // namespace
