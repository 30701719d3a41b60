// End-to-end tests of the setup window's keyboard and mouse handling on the
// real setup.exe: the focus and its order, every way of clicking each button,
// and the keys that must do nothing.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "input.h"
#include "setup_fixture.h"

namespace e2e {
namespace {

constexpr Rgb kFocusFrame = RgbFromHex(0xFF8040);

// A started window, and a check that nothing the user can see has changed
// since: no box or dialog, the program still running, the labels as they were.
class InputTest : public SetupTest {
 protected:
  void StartWindow() {
    MakeDistribution();
    WriteSetupText(Cp1254("Ad\r\nTanım\r\n"));
    StartSetup();
    WaitForStartUp();
    labels_ = Labels();
  }

  std::vector<std::string> Labels() const {
    return {TextAt(kPackageName), TextAt(kPackageDescription), TextAt(kFolderLabel)};
  }

  void ExpectNothingHappened() {
    // Long enough for a box, a dialog or the end of the program to show.
    EXPECT_EQ(WaitForExit(Milliseconds(500)), std::nullopt) << "the program ended";
    EXPECT_THAT(TopLevelWindows(SetupProcess().Id(), {"#32770", ""}), ::testing::IsEmpty())
        << "a box or dialog opened";
    EXPECT_TRUE(IsWindowVisible(Window()));
    EXPECT_TRUE(IsWindowEnabled(Window()));
    EXPECT_EQ(Labels(), labels_);
  }

  // The program still answers: "Çıkış" ends it.
  void ExpectItStillEnds() {
    Click(Button(kExitButton).handle);
    EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
  }

 private:
  std::vector<std::string> labels_;
};

// ---------------------------------------------------------------------------
// "Kur" has the focus at start; Tab moves it to "Çıkış", "Klasör değiştir" and
// round again, and the focus frame goes with it.

TEST_F(InputTest, TabMovesTheFocusInTheButtonsOrder) {
  StartWindow();
  const std::vector<std::string> order = {kInstallButton, kExitButton, kFolderButton,
                                          kInstallButton};
  for (std::size_t step = 0; step < order.size(); ++step) {
    SCOPED_TRACE("after " + std::to_string(step) + " Tab");
    if (step > 0) {
      PressKey(VK_TAB);
      Settle(Window());
    }
    EXPECT_EQ(WindowText(KeyboardFocus(Window())), order[step]);
    const Image shot = Screenshot("focus-" + std::to_string(step));
    for (const char* caption : {kInstallButton, kExitButton, kFolderButton}) {
      const Image button = ClientPart(shot, Button(caption).handle);
      const int frame = button.Count(RECT{0, 0, button.Width(), button.Height()}, kFocusFrame);
      if (order[step] == caption) {
        EXPECT_GT(frame, 0) << caption << " has the focus but no focus frame";
      } else {
        EXPECT_EQ(frame, 0) << caption << " shows a focus frame without the focus";
      }
    }
  }
  ExpectNothingHappened();
}

// ---------------------------------------------------------------------------
// Each button by mouse, Space and Return. A left press gives the button the
// focus and the release clicks; Space clicks on key up, not on key down;
// Return clicks. "Kur" installs (here without archives, so it reports the
// failed installation), "Klasör değiştir" opens the folder dialog, "Çıkış"
// ends the program.

enum class Way { kMouse, kSpace, kReturn };
enum class Effect { kInstallationFailure, kFolderDialog, kExit };

struct ClickCase {
  const char* name;
  const char* button;
  int tabs;  // pressed first: where the focus is when the user acts
  Way way;
  Effect effect;
};

void PrintTo(const ClickCase& row, std::ostream* out) { *out << row.name; }

class ClickTest : public InputTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ClickTest, ClicksOnlyWhenTheClickIsComplete) {
  const ClickCase& row = GetParam();
  StartWindow();
  const HWND button = Button(row.button).handle;
  for (int i = 0; i < row.tabs; ++i) PressKey(VK_TAB);
  Settle(Window());

  switch (row.way) {
    case Way::kMouse:
      ASSERT_NE(KeyboardFocus(Window()), button) << "the focus is there before the press";
      MouseDownAt(CentreOf(button));
      Settle(Window());
      EXPECT_EQ(KeyboardFocus(Window()), button) << "the press did not give the focus";
      ExpectNothingHappened();
      MouseUp();
      break;
    case Way::kSpace:
      ASSERT_EQ(KeyboardFocus(Window()), button);
      KeyDown(VK_SPACE);
      Settle(Window());
      ExpectNothingHappened();
      KeyUp(VK_SPACE);
      break;
    case Way::kReturn:
      ASSERT_EQ(KeyboardFocus(Window()), button);
      PressKey(VK_RETURN);
      break;
  }

  switch (row.effect) {
    case Effect::kInstallationFailure: {
      const MessageBoxInfo box = WaitForMessageBox();
      EXPECT_EQ(box.text, kInstallFailedText);
      PressMessageBoxButton(box, "OK");
      ASSERT_TRUE(WaitForWindowGone(box.handle, kStepTimeout));
      Settle(Window());
      ExpectNothingHappened();
      Screenshot("after");
      ExpectItStillEnds();
      break;
    }
    case Effect::kFolderDialog: {
      FolderDialog dialog = WaitForFolderDialog();
      EXPECT_EQ(dialog.Caption(), kFolderDialogCaption);
      dialog.PressCancel();
      ExpectNothingHappened();
      break;
    }
    case Effect::kExit:
      EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ClickTest,
    ::testing::Values(
        ClickCase{"install_mouse", kInstallButton, 1, Way::kMouse, Effect::kInstallationFailure},
        ClickCase{"install_space", kInstallButton, 0, Way::kSpace, Effect::kInstallationFailure},
        ClickCase{"install_return", kInstallButton, 0, Way::kReturn, Effect::kInstallationFailure},
        ClickCase{"folder_mouse", kFolderButton, 0, Way::kMouse, Effect::kFolderDialog},
        ClickCase{"folder_space", kFolderButton, 2, Way::kSpace, Effect::kFolderDialog},
        ClickCase{"folder_return", kFolderButton, 2, Way::kReturn, Effect::kFolderDialog},
        ClickCase{"exit_mouse", kExitButton, 0, Way::kMouse, Effect::kExit},
        ClickCase{"exit_space", kExitButton, 1, Way::kSpace, Effect::kExit}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// After the installation's failure message or the folder dialog, the button
// that had the focus has it again, focus frame included, so Return presses it
// once more.

enum class Away { kFailureMessage, kFolderDialog };

struct FocusBackCase {
  const char* name;
  const char* button;
  int tabs;  // from "Kur" to the button
  Away away;
};

void PrintTo(const FocusBackCase& row, std::ostream* out) { *out << row.name; }

class FocusBackTest : public InputTest, public ::testing::WithParamInterface<FocusBackCase> {
 protected:
  // Presses Return and closes what it opened.
  void PressReturnAndGoBack(Away away) {
    PressKey(VK_RETURN);
    if (away == Away::kFailureMessage) {
      const MessageBoxInfo box = WaitForMessageBox();
      EXPECT_EQ(box.text, kInstallFailedText);
      PressMessageBoxButton(box, "OK");
      ASSERT_TRUE(WaitForWindowGone(box.handle, kStepTimeout));
    } else {
      FolderDialog dialog = WaitForFolderDialog();
      dialog.PressCancel();
    }
    Settle(Window());
  }
};

TEST_P(FocusBackTest, TheButtonThatHadTheFocusGetsItBack) {
  const FocusBackCase& row = GetParam();
  StartWindow();
  const HWND button = Button(row.button).handle;
  for (int i = 0; i < row.tabs; ++i) PressKey(VK_TAB);
  Settle(Window());
  ASSERT_EQ(KeyboardFocus(Window()), button);

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    PressReturnAndGoBack(row.away);
    EXPECT_EQ(KeyboardFocus(Window()), button);
    const Image shot = ClientPart(Screenshot("back-" + std::to_string(round)), button);
    EXPECT_GT(shot.Count(RECT{0, 0, shot.Width(), shot.Height()}, kFocusFrame), 0)
        << "no focus frame";
  }
  ExpectItStillEnds();
}

INSTANTIATE_TEST_SUITE_P(Buttons, FocusBackTest,
                         ::testing::Values(FocusBackCase{"install_after_failure_message",
                                                         kInstallButton, 0, Away::kFailureMessage},
                                           FocusBackCase{"folder_after_dialog", kFolderButton, 2,
                                                         Away::kFolderDialog}),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// Keys that do nothing: Escape, whichever button has the focus, and the
// captions' first letters, alone or with Alt (the captions have no keyboard
// accelerators).

struct QuietKeyCase {
  const char* name;
  int tabs;  // where the focus is
  WORD key;
  bool with_alt;
};

void PrintTo(const QuietKeyCase& row, std::ostream* out) { *out << row.name; }

class QuietKeyTest : public InputTest, public ::testing::WithParamInterface<QuietKeyCase> {};

TEST_P(QuietKeyTest, DoesNothing) {
  const QuietKeyCase& row = GetParam();
  StartWindow();
  for (int i = 0; i < row.tabs; ++i) PressKey(VK_TAB);
  Settle(Window());
  const HWND focus = KeyboardFocus(Window());
  if (row.with_alt) KeyDown(VK_MENU);
  PressKey(row.key);
  if (row.with_alt) KeyUp(VK_MENU);
  Settle(Window());
  ExpectNothingHappened();
  EXPECT_EQ(KeyboardFocus(Window()), focus);
  ExpectItStillEnds();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, QuietKeyTest,
    ::testing::Values(QuietKeyCase{"escape_on_install_button", 0, VK_ESCAPE, false},
                      QuietKeyCase{"escape_on_exit_button", 1, VK_ESCAPE, false},
                      QuietKeyCase{"escape_on_folder_button", 2, VK_ESCAPE, false},
                      QuietKeyCase{"k", 1, 'K', false}, QuietKeyCase{"alt_k", 1, 'K', true}),
    testing_support::CaseName());

}  // namespace
}  // namespace e2e
