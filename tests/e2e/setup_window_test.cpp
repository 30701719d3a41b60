// End-to-end tests of the setup window and its start-up, on the real setup.exe
// in a fresh Wine prefix per case.
//
// Still to write for the window (the fixture has what they need):
// - setup.txt that cannot be read ("setup.txt dosyası problemli", then exit 0): a folder
//   named setup.txt; a setup.txt the test holds open without sharing.
// - The window: class, caption, client area 615x399 at 96 DPI and 923x599 at 144 DPI
//   (SetDpi before StartSetup), centred on the screen, no caption-bar buttons (no
//   WS_SYSMENU, WS_MINIMIZEBOX, WS_MAXIMIZEBOX), white background.
// - Every control's place and size at 96 and 144 DPI, and the first texts: "Kur",
//   "Çıkış", "Klasör değiştir", Label2 "Zemrid-1, aşağıdaki klasöre kurulacaktır:".
// - Label4: blue and underlined (screenshot), the hand cursor over it.
// - The buttons' colours in each state from the screenshots: normal, mouse over
//   (Hover), pressed (MouseDownAt held; KeyDown(VK_SPACE) held), disabled; the focus
//   rectangle #FF8040 on "Kur" at start; the caption 1 pixel lower right while pressed.
// - Keyboard: Tab moves the focus Kur -> Çıkış -> Klasör değiştir; Space clicks on key
//   up, not on key down; Return clicks; Escape does nothing; a left press gives focus.
// - Folder dialog (button "Klasör değiştir"): caption "Select Directory", no edit box,
//   opens at InstallBase (at the current folder when InstallBase does not exist); OK on
//   a chosen folder shows <folder>\Zemrid1v2; Cancel keeps the shown folder; the root of
//   a drive gives "C:\\Zemrid1v2"; a folder with spaces and Turkish letters.
// - A folder chosen, then a message box closed: the chosen folder stays (the start-up
//   steps do not run again on reactivation).
// - The keyboard's close command (Alt+F4) ends the program with exit code 0.
// - The version record of setup.exe (1.0.0.54, "Zemrid 1", language 041F) and its icon.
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

namespace e2e {
namespace {

using ::testing::ElementsAre;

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
      ASSERT_FALSE(ProgramFilesDir().empty()) << "the prefix has no ProgramFilesDir";
      break;
    case ProgramFiles::kSet:
      SetProgramFilesDir(row.program_files_value);
      break;
    case ProgramFiles::kMissing:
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

// ---------------------------------------------------------------------------
// "Çıkış" ends the program with exit code 0, by mouse or keyboard ("Kur" has the
// focus at start; Tab moves it to "Çıkış").

struct ExitWay {
  const char* name;
  std::vector<WORD> keys;  // empty: a mouse click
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
    for (WORD key : GetParam().keys) PressKey(key);
  }
  EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
  EXPECT_FALSE(IsWindow(window));
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitTest,
                         ::testing::Values(ExitWay{"mouse", {}},
                                           ExitWay{"tab_space", {VK_TAB, VK_SPACE}},
                                           ExitWay{"tab_return", {VK_TAB, VK_RETURN}}),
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

}  // namespace
}  // namespace e2e
