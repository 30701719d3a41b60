// End-to-end tests of the folder choice ("Klasör değiştir") on the real
// setup.exe: the dialog as it opens, the folder shown after OK or Cancel, and
// the chosen folder surviving the window's later activations.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "drives.h"
#include "files.h"
#include "input.h"
#include "process.h"
#include "setup_fixture.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;

// "C:\a\b" -> {"C:", "a", "b"}; "C:\" -> {"C:"}.
std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path + "\\") {
    if (c != '\\') {
      part.push_back(c);
    } else if (!part.empty()) {
      parts.push_back(part);
      part.clear();
    }
  }
  return parts;
}

// The dialog's selection is the folder `path`: its drive item, then its folders.
void ExpectSelected(const FolderDialog& dialog, const std::string& path) {
  const std::vector<std::string> parts = PathParts(path);
  // The dialog selects its starting folder while it initialises, which may
  // still be going on when its window is found.
  std::vector<std::string> selected;
  WaitUntil(
      [&] {
        selected = dialog.SelectedItemPath();
        return selected.size() >= parts.size();
      },
      Milliseconds(15000));
  ASSERT_GE(selected.size(), parts.size()) << "selected: " << ::testing::PrintToString(selected);
  const std::vector<std::string> tail(selected.end() - static_cast<std::ptrdiff_t>(parts.size()),
                                      selected.end());
  EXPECT_THAT(tail.front(), ::testing::HasSubstr(parts.front()))
      << "the drive item; selected: " << ::testing::PrintToString(selected);
  EXPECT_EQ(std::vector<std::string>(tail.begin() + 1, tail.end()),
            std::vector<std::string>(parts.begin() + 1, parts.end()))
      << "selected: " << ::testing::PrintToString(selected);
}

// ---------------------------------------------------------------------------
// The dialog as it opens: its caption, no box to type a folder in, no button
// to make one, OK and Cancel, and the selection at InstallBase (at the
// program's current folder when InstallBase does not exist).

struct OpenCase {
  const char* name;
  const char* program_files;  // ProgramFilesDir; nullptr: none
  bool make_program_files;    // the folder exists
  const char* working_folder;
  const char* selected;
};

void PrintTo(const OpenCase& row, std::ostream* out) { *out << row.name; }

class FolderDialogOpensTest : public SetupTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(FolderDialogOpensTest, AtTheInstallBaseWithOnlyATree) {
  const OpenCase& row = GetParam();
  if (row.program_files != nullptr) {
    SetProgramFilesDir(row.program_files);
    if (row.make_program_files) CreateFolders(row.program_files);
  } else {
    DeleteProgramFilesDir();
  }
  CreateFolders(row.working_folder);
  MakeDistribution();
  WriteSetupText(Cp1254("Ad\r\nTanım\r\n"));
  StartSetup(row.working_folder);
  WaitForStartUp();
  const std::string shown = TextAt(kFolderLabel);

  Click(Button(kFolderButton).handle);
  FolderDialog dialog = WaitForFolderDialog();
  Screenshot("dialog", dialog.Handle());
  EXPECT_EQ(dialog.Caption(), kFolderDialogCaption);
  EXPECT_FALSE(TryFindChild(dialog.Handle(), {"Edit", ""}).has_value())
      << "the dialog has a box to type a folder in";
  std::vector<std::string> buttons;
  for (const WindowInfo& child : ChildWindows(dialog.Handle())) {
    if (child.class_name == "Button" && child.visible) buttons.push_back(child.text);
  }
  EXPECT_THAT(buttons, ElementsAre("OK", "Cancel"));
  ExpectSelected(dialog, row.selected);
  dialog.PressCancel();
  EXPECT_EQ(TextAt(kFolderLabel), shown);
}

// The first row's folder is one level below the drive: Wine's dialog now and
// then drops a selection two levels down in folders made just before it opens.
INSTANTIATE_TEST_SUITE_P(Start, FolderDialogOpensTest,
                         ::testing::Values(OpenCase{"at_install_base", "C:\\Şirket Yazılımı", true,
                                                    "C:\\windows", "C:\\Şirket Yazılımı"},
                                           OpenCase{"install_base_missing", "C:\\Yok Böyle Klasör",
                                                    false, "C:\\çalışma yeri", "C:\\çalışma yeri"},
                                           OpenCase{"no_install_base", nullptr, false,
                                                    "C:\\çalışma yeri", "C:\\çalışma yeri"}),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// A folder chosen with OK becomes InstallBase: the label shows it followed by
// \Zemrid1v2 (a drive root keeps its backslash, so two follow the drive), and
// the dialog opens there next time. Cancel changes nothing.

struct ChoiceCase {
  const char* name;
  const char* make;  // a folder the test makes first, or ""
  char drive;        // a drive letter the test maps first, or 0
  const char* choose;
  bool ok;
  const char* shown;  // the folder label afterwards; "" for the default one
};

void PrintTo(const ChoiceCase& row, std::ostream* out) { *out << row.name; }

class FolderChoiceTest : public SetupTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(FolderChoiceTest, ShowsTheChosenFolder) {
  const ChoiceCase& row = GetParam();
  if (*row.make != '\0') CreateFolders(row.make);
  if (row.drive != 0) MakeDriveRoot(row.drive);
  MakeDistribution();
  WriteSetupText(Cp1254("Ad\r\nTanım\r\n"));
  StartSetup();
  WaitForStartUp();
  const std::string before = TextAt(kFolderLabel);
  const std::string shown = *row.shown != '\0' ? row.shown : before;

  Click(Button(kFolderButton).handle);
  FolderDialog dialog = WaitForFolderDialog();
  dialog.Choose(row.choose);
  Screenshot("chosen", dialog.Handle());
  if (row.ok) {
    dialog.PressOk();
  } else {
    dialog.PressCancel();
  }
  EXPECT_EQ(WaitForText(kFolderLabel, shown), shown);
  Screenshot("after");
  EXPECT_EQ(TextAt(kPackageName), "Ad");

  // The next time the dialog starts at the folder now in force.
  Click(Button(kFolderButton).handle);
  FolderDialog again = WaitForFolderDialog();
  ExpectSelected(again, row.ok ? std::string(row.choose) : ProgramFilesDir());
  again.PressCancel();
  EXPECT_EQ(TextAt(kFolderLabel), shown);
  EXPECT_TRUE(SetupProcess().Running());
}

INSTANTIATE_TEST_SUITE_P(
    Choices, FolderChoiceTest,
    ::testing::Values(
        ChoiceCase{"folder", "C:\\Hedef", 0, "C:\\Hedef", true, "C:\\Hedef\\Zemrid1v2"},
        ChoiceCase{"spaces_and_turkish_letters", "C:\\Kurulum Yeri\\Şğüİöç ı", 0,
                   "C:\\Kurulum Yeri\\Şğüİöç ı", true, "C:\\Kurulum Yeri\\Şğüİöç ı\\Zemrid1v2"},
        ChoiceCase{"drive_root", "", 0, "C:\\", true, "C:\\\\Zemrid1v2"},
        ChoiceCase{"other_drive_root", "", 'E', "E:\\", true, "E:\\\\Zemrid1v2"},
        ChoiceCase{"cancel", "C:\\Hedef", 0, "C:\\Hedef", false, ""}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// A folder too long for its label still shows its end, \Zemrid1v2 included:
// the label is right-aligned and cut at its left edge. So two long folders
// that differ only in their last letters look different.

TEST_F(SetupTest, LongFolderShowsItsEnd) {
  const std::string stem = "C:\\Kurulum için seçilmiş çok uzun adlı bir klasör";
  const std::vector<std::string> folders = {stem + "\\Bir", stem + "\\İki"};
  for (const std::string& folder : folders) CreateFolders(folder);
  MakeDistribution();
  WriteSetupText(Cp1254("Ad\r\nTanım\r\n"));
  StartSetup();
  WaitForStartUp();

  std::vector<Image> labels;
  for (const std::string& folder : folders) {
    Click(Button(kFolderButton).handle);
    FolderDialog dialog = WaitForFolderDialog();
    dialog.Choose(folder);
    dialog.PressOk();
    const std::string shown = folder + kAppFolder;
    EXPECT_EQ(WaitForText(kFolderLabel, shown), shown);
    const Image shot = Screenshot("chosen-" + std::to_string(labels.size() + 1));
    labels.push_back(ClientPart(shot, ControlAt(kFolderLabel).handle));
  }
  const Image& first = labels[0];
  const RECT all{0, 0, first.Width(), first.Height()};
  const RECT ink = first.InkBounds(all, RgbFromHex(0xFFFFFF));
  EXPECT_LE(ink.left, 1) << "the folder does not fill the label";
  EXPECT_GE(ink.right, first.Width() - 2) << "the folder does not reach the right edge";
  const RECT right_half{first.Width() / 2, 0, first.Width(), first.Height()};
  EXPECT_FALSE(first.Crop(right_half) == labels[1].Crop(right_half))
      << "the two folders look the same: their ends are not shown";
}

// ---------------------------------------------------------------------------
// The start-up steps run once: when the window is activated again (the folder
// dialog closes, another program comes to the front and goes), neither the
// chosen folder nor the package texts are read again, though setup.txt and
// ProgramFilesDir have changed meanwhile.

TEST_F(SetupTest, ChosenFolderStaysWhenTheWindowIsActivatedAgain) {
  CreateFolders("C:\\Hedef");
  MakeDistribution();
  WriteSetupText(Cp1254("Ad\r\nTanım\r\n"));
  StartSetup();
  WaitForStartUp();
  WriteSetupText(Cp1254("Başka ad\r\nBaşka tanım\r\n"));
  SetProgramFilesDir("C:\\Başka");

  Click(Button(kFolderButton).handle);
  FolderDialog dialog = WaitForFolderDialog();
  dialog.Choose("C:\\Hedef");
  dialog.PressOk();
  EXPECT_EQ(WaitForText(kFolderLabel, "C:\\Hedef\\Zemrid1v2"), "C:\\Hedef\\Zemrid1v2");

  Process other = Process::Start("C:\\windows\\notepad.exe");
  const HWND notepad = WaitForTopLevelWindow(other.Id(), {"Notepad", ""}, kStepTimeout);
  BringToForeground(notepad);
  BringToForeground(Window());
  Settle(Window());
  Screenshot("activated-again");
  EXPECT_EQ(TextAt(kFolderLabel), "C:\\Hedef\\Zemrid1v2");
  EXPECT_EQ(TextAt(kPackageName), "Ad");
  EXPECT_EQ(TextAt(kPackageDescription), "Tanım");
  EXPECT_FALSE(FindMessageBox(SetupProcess().Id()).has_value());
  EXPECT_EQ(KeyboardFocus(Window()), Button(kFolderButton).handle)
      << "the focus did not come back to the button that had it";

  // No archives here: "Kur" fails, and its message box leaves the choice as it was.
  Click(Button(kInstallButton).handle);
  const MessageBoxInfo box = WaitForMessageBox();
  EXPECT_EQ(box.text, kInstallFailedText);
  PressMessageBoxButton(box, "OK");
  ASSERT_TRUE(WaitForWindowGone(box.handle, kStepTimeout));
  Settle(Window());
  EXPECT_EQ(TextAt(kFolderLabel), "C:\\Hedef\\Zemrid1v2");
}

}  // namespace
}  // namespace e2e
