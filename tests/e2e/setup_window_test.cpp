// End-to-end tests of the setup window's start-up, exit and web link, and of
// the executable's version record, on the real setup.exe in a fresh Wine
// prefix per case. Beside it: setup_look_test.cpp (layout and colours),
// setup_input_test.cpp (keyboard and mouse), setup_folder_test.cpp (folder choice).
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "files.h"
#include "input.h"
#include "setup_fixture.h"
#include "shell_open.h"
#include "version_info.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// ---------------------------------------------------------------------------
// Start-up: the package name and description from setup.txt, the folder from
// the registry, wherever the distribution folder is.

enum class ProgramFiles { kAsInstalled, kSet, kMissing };

struct StartUpCase {
  const char* name;
  const char* folder;      // distribution folder
  const char* setup_text;  // UTF-8; written in Windows-1254
  ProgramFiles program_files;
  const char* program_files_value;  // for kSet
  const char* package_name;
  const char* package_description;
};

void PrintTo(const StartUpCase& row, std::ostream* out) { *out << row.name; }

class StartUpTest : public SetupTest, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(StartUpTest, ShowsThePackageAndTheInstallFolder) {
  const StartUpCase& row = GetParam();
  MakeDistribution(row.folder);
  WriteSetupText(Cp1254(row.setup_text));
  switch (row.program_files) {
    case ProgramFiles::kAsInstalled:
      // The prefix looks like 64-bit Windows to the 32-bit product.
      ASSERT_EQ(ProgramFilesDir(), "C:\\Program Files (x86)");
      break;
    case ProgramFiles::kSet:
      SetProgramFilesDir(row.program_files_value);
      break;
    case ProgramFiles::kMissing:
      // Only the 32-bit view's value goes: the 64-bit one ("C:\Program Files") stays unread.
      DeleteProgramFilesDir();
      break;
  }
  const std::string folder = ProgramFilesDir() + kAppFolder;

  StartSetup();
  WaitForSetupWindow();
  EXPECT_EQ(WaitForText(kFolderLabel, folder), folder);
  EXPECT_EQ(TextAt(kPackageName), row.package_name);
  EXPECT_EQ(TextAt(kPackageDescription), row.package_description);
  Screenshot("started");
  EXPECT_TRUE(SetupProcess().Running());
  EXPECT_FALSE(FindMessageBox(SetupProcess().Id()).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    SetupText, StartUpTest,
    ::testing::Values(
        StartUpCase{"two_lines_crlf", "C:\\dist",
                    "Zemrid-1 Tam Paket\r\nProgram dosyaları ve 27 metin dosyası\r\n",
                    ProgramFiles::kAsInstalled, "", "Zemrid-1 Tam Paket",
                    "Program dosyaları ve 27 metin dosyası"},
        StartUpCase{"turkish_letters_lf", "C:\\dist", "Şığ ÇÖÜ İĞ\nAçıklama: ğüşiöç ĞÜŞİÖÇ\n",
                    ProgramFiles::kSet, "C:\\Program Dosyaları", "Şığ ÇÖÜ İĞ",
                    "Açıklama: ğüşiöç ĞÜŞİÖÇ"},
        StartUpCase{"one_line", "C:\\dist", "Yalnız ad", ProgramFiles::kAsInstalled, "",
                    "Yalnız ad", ""},
        StartUpCase{"empty_file", "C:\\dist", "", ProgramFiles::kAsInstalled, "", "", ""},
        StartUpCase{"more_than_two_lines", "C:\\dist", "Ad\r\nTanım\r\nÜçüncü satır\r\n",
                    ProgramFiles::kAsInstalled, "", "Ad", "Tanım"},
        StartUpCase{"lone_cr_and_ctrl_z", "C:\\dist", "Ad\rsoyad\r\nTanım\x1A gizli\r\nfazla",
                    ProgramFiles::kAsInstalled, "", "Adsoyad", "Tanım"},
        StartUpCase{"no_program_files_dir", "C:\\dist", "Ad\r\nTanım\r\n", ProgramFiles::kMissing,
                    "", "Ad", "Tanım"},
        StartUpCase{"folder_with_spaces_and_turkish_letters", "C:\\Kurulum Dosyaları\\Zemrid 1 ğş",
                    "Ad\r\nTanım\r\n", ProgramFiles::kAsInstalled, "", "Ad", "Tanım"},
        StartUpCase{"drive_root", "D:\\", "Kökten\r\nSürücü kökünden çalışır\r\n",
                    ProgramFiles::kAsInstalled, "", "Kökten", "Sürücü kökünden çalışır"}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// setup.txt missing: the message, then the end of the program.

class MissingSetupTextTest : public SetupTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MissingSetupTextTest, SaysSoAndEnds) {
  MakeDistribution(GetParam());
  StartSetup();
  const MessageBoxInfo box = WaitForMessageBox();
  EXPECT_EQ(box.caption, kMessageCaption);
  EXPECT_EQ(box.text, "setup.txt dosyası bulunamadı");
  EXPECT_THAT(box.buttons, ElementsAre("OK"));
  EXPECT_FALSE(box.icon);
  Screenshot("message", box.handle);
  PressMessageBoxButton(box, "OK");
  EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
}

INSTANTIATE_TEST_SUITE_P(Folders, MissingSetupTextTest, ::testing::Values("C:\\dist", "D:\\"),
                         [](const ::testing::TestParamInfo<const char*>& row) {
                           return std::string(row.param).size() == 3 ? "drive_root" : "folder";
                         });

// A setup.txt in the working folder does not count: the program looks in its own folder.
TEST_F(SetupTest, SetupTextIsLookedForInTheProgramsFolderNotTheCurrentOne) {
  MakeDistribution("C:\\dist");
  CreateFolders("C:\\elsewhere");
  WriteFileBytes("C:\\elsewhere\\setup.txt", Cp1254("Başka\r\nYer\r\n"));
  StartSetup("C:\\elsewhere");
  const MessageBoxInfo box = WaitForMessageBox();
  EXPECT_EQ(box.text, "setup.txt dosyası bulunamadı");
  PressMessageBoxButton(box, "OK");
  EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
}

// A folder named setup.txt is no setup.txt.
TEST_F(SetupTest, AFolderNamedSetupTxtIsNotFound) {
  MakeDistribution();
  CreateFolders(InDistribution("setup.txt"));
  StartSetup();
  const MessageBoxInfo box = WaitForMessageBox();
  EXPECT_EQ(box.text, "setup.txt dosyası bulunamadı");
  PressMessageBoxButton(box, "OK");
  EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
}

// Until the start-up steps replace them, the labels show the texts stored with
// the window: seen while the box about the missing setup.txt is up.
TEST_F(SetupTest, LabelsShowTheirStoredTextsBeforeTheStartUpSteps) {
  MakeDistribution();
  StartSetup();
  WaitForSetupWindow();
  const MessageBoxInfo box = WaitForMessageBox();
  EXPECT_EQ(TextAt(kFolderLabel), "---");
  EXPECT_EQ(TextAt(kPackageName), "Tam paket");
  EXPECT_EQ(TextAt(kPackageDescription),
            "Bu kurulum paketi, Zemrid-1 program dosyalarını, 27 tane metin dosyasını, 4 tane "
            "fihrist dosyasını içermektedir.");
  EXPECT_EQ(TextAt(kFolderCaptionLabel), "Zemrid-1, aşağıdaki klasöre kurulacaktır:");
  Screenshot("stored-texts");
  PressMessageBoxButton(box, "OK");
  EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
}

// ---------------------------------------------------------------------------
// setup.txt there but unreadable: another program holds it open without
// sharing it (it cannot be opened), or every read of it fails. The message,
// then the end of the program.

enum class Unreadable { kHeldOpen, kReadFails };

struct UnreadableCase {
  const char* name;
  Unreadable how;
};

void PrintTo(const UnreadableCase& row, std::ostream* out) { *out << row.name; }

class UnreadableSetupTextTest : public SetupTest,
                                public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableSetupTextTest, SaysSoAndEnds) {
  core::TUniqueHandle held;
  if (GetParam().how == Unreadable::kHeldOpen) {
    MakeDistribution();
    WriteSetupText(Cp1254("Ad\r\nTanım\r\n"));
    held = HoldFile(InDistribution("setup.txt"));
  } else {
    MakeDistributionOn('U', UnreadableSetupTextFolder());
    ASSERT_TRUE(FileExists(InDistribution("setup.txt")));
  }
  StartSetup();
  const MessageBoxInfo box = WaitForMessageBox();
  EXPECT_EQ(box.caption, kMessageCaption);
  EXPECT_EQ(box.text, "setup.txt dosyası problemli");
  EXPECT_THAT(box.buttons, ElementsAre("OK"));
  EXPECT_FALSE(box.icon);
  Screenshot("message", box.handle);
  PressMessageBoxButton(box, "OK");
  EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, UnreadableSetupTextTest,
    ::testing::Values(UnreadableCase{"held_open_without_sharing", Unreadable::kHeldOpen},
                      UnreadableCase{"every_read_fails", Unreadable::kReadFails}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// "Çıkış" ends the program with exit code 0, by mouse or keyboard ("Kur" has the
// focus at start; Tab moves it to "Çıkış"), and so does the keyboard's close
// command, though the window has no close box.

struct ExitWay {
  const char* name;
  std::vector<WORD> keys;  // empty: a mouse click
  bool with_alt = false;   // the keys are pressed while Alt is held
};

void PrintTo(const ExitWay& row, std::ostream* out) { *out << row.name; }

class ExitTest : public SetupTest, public ::testing::WithParamInterface<ExitWay> {};

TEST_P(ExitTest, EndsTheProgramWithCodeZero) {
  MakeDistribution();
  WriteSetupText(Cp1254("Ad\r\nTanım\r\n"));
  StartSetup();
  WaitForStartUp();
  const HWND window = Window();
  if (GetParam().keys.empty()) {
    Click(Button(kExitButton).handle);
  } else {
    if (GetParam().with_alt) KeyDown(VK_MENU);
    for (WORD key : GetParam().keys) PressKey(key);
    if (GetParam().with_alt) KeyUp(VK_MENU);
  }
  EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
  EXPECT_FALSE(IsWindow(window));
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitTest,
                         ::testing::Values(ExitWay{"mouse", {}},
                                           ExitWay{"tab_space", {VK_TAB, VK_SPACE}},
                                           ExitWay{"tab_return", {VK_TAB, VK_RETURN}},
                                           ExitWay{"alt_f4", {VK_F4}, true}),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// The web link opens http://<the host it shows> through the shell; the program
// goes on.

TEST_F(SetupTest, WebLinkOpensTheSiteItShows) {
  RecordWebOpens();
  MakeDistribution();
  WriteSetupText(Cp1254("Ad\r\nTanım\r\n"));
  StartSetup();
  WaitForStartUp();
  const WindowInfo link = ControlAt(kWebLink);
  ASSERT_FALSE(link.text.empty());
  EXPECT_EQ(link.text.find_first_of(" /:"), std::string::npos) << "not a host name: " << link.text;
  Click(link.handle);
  EXPECT_THAT(WaitForOpened(1, kStepTimeout), ElementsAre("http://" + link.text));
  EXPECT_TRUE(SetupProcess().Running());
  EXPECT_EQ(WaitForExit(Milliseconds(500)), std::nullopt);
  EXPECT_TRUE(IsWindowVisible(Window()));
  EXPECT_FALSE(FindMessageBox(SetupProcess().Id()).has_value());
  Screenshot("after-link");
}

// ---------------------------------------------------------------------------
// The version record and the icon, as Explorer reads them from setup.exe.

TEST_F(SetupTest, ExecutableCarriesItsVersionRecordAndIcon) {
  const VersionRecord record = ReadVersionRecord(SetupExePath());
  EXPECT_EQ(record.file_version, "1.0.0.54");
  EXPECT_EQ(record.product_version, "1.0.0.0");
  const std::pair<WORD, WORD> turkish{0x041F, 1254};
  EXPECT_THAT(record.translations, ElementsAre(Pair(0x041F, 1254)));
  EXPECT_EQ(record.String(turkish, "FileVersion"), "1.0.0.54");
  EXPECT_EQ(record.String(turkish, "ProductVersion"), "1.0.0.0");
  EXPECT_EQ(record.String(turkish, "ProductName"), "Zemrid 1");
  EXPECT_EQ(record.String(turkish, "FileDescription"), "Zemrid 1 Kuran Araştırma Sistemi");
  for (const char* filled : {"CompanyName", "LegalCopyright", "Comments"}) {
    EXPECT_THAT(record.String(turkish, filled), ::testing::Optional(::testing::Not(""))) << filled;
  }
  EXPECT_GE(IconCount(SetupExePath()), 1);
}

}  // namespace
}  // namespace e2e
