// Self-test of the end-to-end driver against a small window of its own
// (e2e_stand_in.exe), so that a failing end-to-end test of setup.exe points at
// the program and not at the harness. Each case runs in a fresh Wine prefix.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shellapi.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "core/utf8.h"
#include "drives.h"
#include "files.h"
#include "folder_dialog.h"
#include "input.h"
#include "message_box.h"
#include "process.h"
#include "registry.h"
#include "screenshot.h"
#include "shell_open.h"
#include "window_tree.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;

// Upper limit for the waits that should succeed; the checks that expect a timeout use 300 ms
// instead.
constexpr Milliseconds kWait(20000);

// These four must equal the COLORREF constants in stand_in.cpp, which are written out there a
// second time: 0xFFDD95 here is RGB(0xFF, 0xDD, 0x95) there. Change both together.
const Rgb kNormalFace = RgbFromHex(0xFFDD95);
const Rgb kHotFace = RgbFromHex(0xFFD06F);
const Rgb kPressedFace = RgbFromHex(0x4080FF);
const Rgb kFocusFrame = RgbFromHex(0xFF8040);

// The build gives Unix paths; WindowsPathFromUnix maps them to drive Z, so both programs run
// straight from the build folder.
std::string StandInExe() { return WindowsPathFromUnix(ZEMRID_E2E_STAND_IN_EXE); }
std::string RecorderExe() { return WindowsPathFromUnix(ZEMRID_E2E_RECORDER_EXE); }

// Gives each case its own folder. A parameterised case has slashes in its suite and test names,
// which would split the path, so "Folders/FolderDialogTest" becomes "Folders_FolderDialogTest".
// Call it only inside a running test: current_test_info is null elsewhere.
std::string ScreenshotPath(const std::string& name) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string folder = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : folder) {
    if (c == '/') c = '_';
  }
  return WindowsPathFromUnix(ZEMRID_E2E_SCREENSHOTS) + "\\driver\\" + folder + "\\" + name + ".png";
}

// Start is a call of its own and not part of SetUp, because some cases must first set the DPI,
// create folders, map a drive or register a handler. Until it has run, window_ is null and
// process_ is empty, so the other helpers cannot be used.
class DriverTest : public ::testing::Test {
 protected:
  // Starts the stand-in (from `exe`, default: the build folder) and waits for its window.
  void Start(const std::string& exe = StandInExe()) {
    // Where an earlier case left the pointer, a button would look hot.
    MoveMouseTo(POINT{0, 0});
    process_ = std::make_unique<Process>(Process::Start(exe, StartOptions{{}, "C:\\", {}}));
    window_ = WaitForTopLevelWindow(process_->Id(), {"TStandIn", "Sınama Penceresi"}, kWait);
    BringToForeground(window_);
  }

  // The four buttons have different captions, so class and caption together name one window.
  HWND Button(const std::string& caption) const {
    return FindChild(window_, {"TStandInButton", caption}).handle;
  }
  std::string Status() const { return ChildWindows(window_).at(0).text; }
  bool WaitForStatus(const std::string& status) const {
    return WaitUntil([&] { return Status() == status; }, kWait);
  }
  // The colour of a point inside a button (left of its caption), from the screen.
  Rgb FaceOf(HWND button) const {
    // Takes a single pixel, 6 in from the left and top: past the focus frame, which lies 3 pixels
    // inside, and short of the centred caption. It reads what is on the screen now, so after an
    // input callers poll until the repaint shows.
    const RECT rect = ClientRectOnScreen(button);
    return CaptureScreen(RECT{rect.left + 6, rect.top + 6, rect.left + 7, rect.top + 7}).At(0, 0);
  }

  std::unique_ptr<Process> process_;
  HWND window_ = nullptr;
};

// Pins the order and texts other cases rely on: index 0 is the status, 1 the DPI, 2 the program's
// path, then the four buttons in tab order.
TEST_F(DriverTest, ListsChildWindowsInCreationOrderWithTextsAndPlaces) {
  Start();
  const std::vector<WindowInfo> children = ChildWindows(window_);
  std::vector<std::string> seen;
  for (const WindowInfo& child : children) seen.push_back(child.class_name + ":" + child.text);
  EXPECT_THAT(seen, ElementsAre("Static:Hazır", "Static:dpi=96", "Static:" + StandInExe(),
                                "TStandInButton:Mesaj", "TStandInButton:Klasör",
                                "TStandInButton:Aç", "TStandInButton:Çıkış"));
  // Index 6 is the exit button. At 96 DPI nothing is scaled, so its place equals the numbers in
  // stand_in.cpp: 224, 160, 64 by 25.
  const WindowInfo& exit = children.at(6);
  EXPECT_EQ(exit.client.left, 224);
  EXPECT_EQ(exit.client.top, 160);
  EXPECT_EQ(exit.client.right - exit.client.left, 64);
  EXPECT_EQ(exit.client.bottom - exit.client.top, 25);
  const RECT client = ClientRectOnScreen(window_);
  // The window's place on the screen is not fixed here, so the screen rectangle is compared
  // relative to the client area's corner.
  EXPECT_EQ(exit.screen.left - client.left, 224);
  EXPECT_EQ(client.right - client.left, 300);
  EXPECT_EQ(client.bottom - client.top, 200);
  EXPECT_TRUE(exit.visible);
  EXPECT_TRUE(exit.enabled);
  EXPECT_TRUE(exit.style & WS_TABSTOP);
}

// The exit button ends the stand-in with its own exit code (7), however it is pressed.
struct ExitWay {
  const char* name;
  std::vector<WORD> keys;  // after focusing the first button; empty: a mouse click
};

void PrintTo(const ExitWay& row, std::ostream* out) { *out << row.name; }

class ExitTest : public DriverTest, public ::testing::WithParamInterface<ExitWay> {};

TEST_P(ExitTest, ReturnsTheProgramsExitCode) {
  Start();
  if (GetParam().keys.empty()) {
    Click(Button("Çıkış"));
  } else {
    for (WORD key : GetParam().keys) PressKey(key);
  }
  EXPECT_EQ(process_->WaitForExit(kWait), std::optional<DWORD>(7));
}

INSTANTIATE_TEST_SUITE_P(Ways, ExitTest,
                         ::testing::Values(ExitWay{"mouse", {}},
                                           ExitWay{"tab_space", {VK_TAB, VK_TAB, VK_TAB, VK_SPACE}},
                                           ExitWay{"tab_return",
                                                   {VK_TAB, VK_TAB, VK_TAB, VK_RETURN}}),
                         testing_support::CaseName());

// cmd.exe reports through its exit code what it saw: the variable set for it,
// and the file in its working folder.
TEST(ProcessTest, PassesArgumentsEnvironmentAndWorkingFolder) {
  CreateFolders("C:\\çalışma yeri");
  WriteFileBytes("C:\\çalışma yeri\\işaret.txt", "x");
  StartOptions options;
  // Code 5 needs both halves to work: the file is found only through the working folder, and the
  // number comes only from the variable. A missing file gives 9.
  options.arguments = {"/c", "if exist işaret.txt (exit %ZEMRID_E2E_CODE%) else (exit 9)"};
  options.working_folder = "C:\\çalışma yeri";
  options.environment = {{"ZEMRID_E2E_CODE", "5"}};
  Process process = Process::Start("C:\\windows\\system32\\cmd.exe", options);
  EXPECT_EQ(process.WaitForExit(kWait), std::optional<DWORD>(5));

  // The counter-check: the same arguments and variable in a folder without the file give 9, so the
  // 5 above did come from the working folder.
  options.working_folder = "C:\\windows";
  Process elsewhere = Process::Start("C:\\windows\\system32\\cmd.exe", options);
  EXPECT_EQ(elsewhere.WaitForExit(kWait), std::optional<DWORD>(9));
}

TEST(ProcessTest, StartingAMissingProgramFails) {
  EXPECT_THROW(Process::Start("C:\\no such folder\\program.exe"), DriverError);
}

TEST_F(DriverTest, WaitForExitTimesOutWhileTheProgramRuns) {
  Start();
  // An empty optional means the time ran out, which keeps it apart from every real exit code, 0
  // included.
  EXPECT_EQ(process_->WaitForExit(Milliseconds(300)), std::nullopt);
  EXPECT_TRUE(process_->Running());
  process_->Kill();
  // Checked straight after Kill with no wait between, so Kill may not return while the process
  // still counts as running.
  EXPECT_FALSE(process_->Running());
}

// A held program answers no message and takes no click; let go, it takes the
// click that waited in its queue.
TEST_F(DriverTest, AHeldProgramTakesTheClickOnceLetGo) {
  Start();
  // Looked up before the pause: a query that sends a message to the held thread would get no
  // answer.
  const POINT exit = CentreOf(Button("Çıkış"));
  {
    // The inner block bounds the hold; the thread goes on when `hold` is destroyed at its closing
    // brace.
    const ThreadPause hold(GetWindowThreadProcessId(window_, nullptr));
    ClickAt(exit);
    DWORD_PTR result = 0;
    // SendMessageTimeoutW returns 0 when the time runs out, here after 300 ms. WM_NULL does
    // nothing in the receiver, so it only asks whether the thread answers.
    EXPECT_EQ(SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, 300, &result), 0)
        << "the held window answered";
    EXPECT_EQ(process_->WaitForExit(Milliseconds(300)), std::nullopt)
        << "the held program took the click";
  }
  // No second click is sent: exit code 7 can only come from the one queued during the hold.
  EXPECT_EQ(process_->WaitForExit(kWait), std::optional<DWORD>(7));
}

TEST_F(DriverTest, ReadsAndAnswersAMessageBox) {
  Start();
  Click(Button("Mesaj"));
  const MessageBoxInfo box = WaitForMessageBox(process_->Id(), kWait);
  EXPECT_EQ(box.caption, "Sınama Kutusu");
  EXPECT_EQ(box.text, "Merhaba dünya");
  EXPECT_THAT(box.buttons, ElementsAre("OK"));
  SavePng(CaptureWindow(box.handle), ScreenshotPath("message-box"));
  EXPECT_EQ(Status(), "Hazır");  // the box is modal: nothing after it ran yet
  PressMessageBoxButton(box, "OK");
  EXPECT_TRUE(WaitForWindowGone(box.handle, kWait));
  EXPECT_TRUE(WaitForStatus("Mesaj kapandı")) << Status();
  EXPECT_FALSE(FindMessageBox(process_->Id()).has_value());
}

// A box of the test's own process, shown by a thread of its own: the driver
// tells whether it shows an icon.
struct IconCase {
  const char* name;
  UINT style;
  bool icon;
};

void PrintTo(const IconCase& row, std::ostream* out) { *out << row.name; }

class MessageBoxIconTest : public ::testing::TestWithParam<IconCase> {};

TEST_P(MessageBoxIconTest, TellsWhetherTheBoxShowsAnIcon) {
  // Captured by value below, since the detached thread may outlive this function's locals.
  const UINT style = MB_OK | GetParam().style;
  // Detached: a failing case must not wait for a box nobody closes.
  std::thread([style] { MessageBoxW(nullptr, L"Simge", L"Sınama Kutusu", style); }).detach();
  const MessageBoxInfo box = WaitForMessageBox(GetCurrentProcessId(), kWait);
  EXPECT_EQ(box.icon, GetParam().icon);
  PressMessageBoxButton(box, "OK");
  EXPECT_TRUE(WaitForWindowGone(box.handle, kWait));
}

INSTANTIATE_TEST_SUITE_P(Styles, MessageBoxIconTest,
                         ::testing::Values(IconCase{"plain", 0, false},
                                           IconCase{"stop", MB_ICONSTOP, true}),
                         testing_support::CaseName());

// A failed press must leave the box open and usable: the "OK" after it still has to close it.
TEST_F(DriverTest, PressingAButtonTheBoxLacksFails) {
  Start();
  Click(Button("Mesaj"));
  const MessageBoxInfo box = WaitForMessageBox(process_->Id(), kWait);
  EXPECT_THROW(PressMessageBoxButton(box, "Cancel"), DriverError);
  PressMessageBoxButton(box, "OK");
  EXPECT_TRUE(WaitForStatus("Mesaj kapandı")) << Status();
}

// Folders chosen in the folder dialog, as the program then reports them.
struct FolderCase {
  const char* name;
  const char* make;    // a folder the test creates first, or ""
  const char* choose;  // the path to choose, or "" to cancel
  const char* status;
};

void PrintTo(const FolderCase& row, std::ostream* out) { *out << row.name; }

class FolderDialogTest : public DriverTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(FolderDialogTest, ChoosesAFolderOrCancels) {
  const FolderCase& row = GetParam();
  // An empty `make` means the folder is expected to be there already. Creating it before the
  // dialog opens lets the tree show it.
  if (*row.make != '\0') CreateFolders(row.make);
  Start();
  Click(Button("Klasör"));
  FolderDialog dialog = FolderDialog::WaitFor(process_->Id(), kWait);
  EXPECT_EQ(dialog.Caption(), "Select Directory");
  EXPECT_THAT(dialog.Texts(), ::testing::Contains("Klasör seçin"));
  if (*row.choose == '\0') {
    dialog.PressCancel();
  } else {
    dialog.Choose(row.choose);
    // The path lists the texts of the tree items down to the selected one, so its last entry must
    // be the selected item. Even "C:\" hangs below another item, hence at least two entries.
    EXPECT_EQ(dialog.SelectedItemPath().back(), dialog.SelectedItemText());
    EXPECT_GE(dialog.SelectedItemPath().size(), 2u);
    SavePng(CaptureWindow(dialog.Handle()), ScreenshotPath("folder-dialog"));
    dialog.PressOk();
  }
  EXPECT_TRUE(WaitForStatus(row.status)) << Status();
}

// "other_case" chooses "c:\WINDOWS" and expects "C:\windows" back: the search ignores case, while
// the program reports the folder's own spelling. "cancel" leaves `choose` empty, which takes the
// PressCancel branch.
INSTANTIATE_TEST_SUITE_P(
    Folders, FolderDialogTest,
    ::testing::Values(FolderCase{"drive_root", "", "C:\\", "Klasör: C:\\"},
                      FolderCase{"nested", "", "C:\\windows\\system32",
                                 "Klasör: C:\\windows\\system32"},
                      FolderCase{"spaces_and_turkish_letters", "C:\\Şu Klasör\\İç ğü",
                                 "C:\\Şu Klasör\\İç ğü", "Klasör: C:\\Şu Klasör\\İç ğü"},
                      FolderCase{"other_case", "", "c:\\WINDOWS", "Klasör: C:\\windows"},
                      FolderCase{"cancel", "", "", "Klasör: iptal"}),
    testing_support::CaseName());

TEST_F(DriverTest, ChoosingAMissingFolderFailsNamingWhatIsThere) {
  Start();
  Click(Button("Klasör"));
  FolderDialog dialog = FolderDialog::WaitFor(process_->Id(), kWait);
  // Caught by hand because the message is checked too: it must quote the name that was not found
  // and a folder that does exist beside it, such as system32. ADD_FAILURE covers the case that
  // nothing is thrown.
  try {
    dialog.Choose("C:\\windows\\no such folder");
    ADD_FAILURE() << "Choose found a folder that does not exist";
  } catch (const DriverError& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("'no such folder'"));
    EXPECT_THAT(error.what(), ::testing::HasSubstr("'system32'"));
  }
  // The failed choice leaves the dialog open, and cancelling it must still reach the program.
  dialog.PressCancel();
  EXPECT_TRUE(WaitForStatus("Klasör: iptal")) << Status();
}

TEST_F(DriverTest, RunsAProgramFromTheRootOfAMappedDrive) {
  const std::string root = MakeDriveRoot('D');
  // Fatal, because the copy and the start below use the D: path literally.
  ASSERT_EQ(root, "D:\\");
  CopyFileTo(StandInExe(), "D:\\e2e_stand_in.exe");
  Start("D:\\e2e_stand_in.exe");
  // The third label shows the path the program found for itself, which proves it runs from D: and
  // not from the build folder.
  EXPECT_EQ(ChildWindows(window_).at(2).text, "D:\\e2e_stand_in.exe");
  Click(Button("Klasör"));
  FolderDialog dialog = FolderDialog::WaitFor(process_->Id(), kWait);
  dialog.Choose("D:\\");
  dialog.PressOk();
  EXPECT_TRUE(WaitForStatus("Klasör: D:\\")) << Status();
}

TEST_F(DriverTest, RecordsTheShellOpenOfAWebAddress) {
  // Empties the log first, so the single entry awaited below comes from this case.
  ClearOpened();
  RegisterOpenRecorderForScheme(RecorderExe(), "http");
  Start();
  Click(Button("Aç"));
  EXPECT_TRUE(WaitForStatus("Açıldı")) << Status();
  // The status only says that the shell call returned. The recorder is a separate process that may
  // write its line later, so the log is awaited.
  EXPECT_THAT(WaitForOpened(1, kWait), ElementsAre("http://example.invalid/"));
  EXPECT_TRUE(process_->Running());
}

TEST_F(DriverTest, RecordsTheShellOpenOfADocumentType) {
  ClearOpened();
  RegisterOpenRecorderForExtension(RecorderExe(), ".rtf");
  const std::string document = "C:\\Belge Klasörü\\oku beni.rtf";
  CreateFolders("C:\\Belge Klasörü");
  WriteFileBytes(document, "{\\rtf1 }");
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", core::Widen(document).c_str(), nullptr,
                                         nullptr, SW_SHOWNORMAL);
  // ShellExecuteW returns a value above 32 on success; the HINSTANCE is no real handle.
  EXPECT_GT(reinterpret_cast<INT_PTR>(result), 32);
  EXPECT_THAT(WaitForOpened(1, kWait), ElementsAre(document));
}

TEST_F(DriverTest, ScreenshotsShowTheFocusHoverAndPressedLooks) {
  Start();
  // At start the first button has the focus: its focus frame is 3 pixels inside.
  const RECT first = ClientRectOnScreen(Button("Mesaj"));
  // The frame is one pixel wide and 3 pixels in, so (3, 3) is its corner, while (6, 6) lies past
  // it on the plain face.
  const Image focused = CaptureScreen(first);
  EXPECT_EQ(focused.At(3, 3), kFocusFrame) << ToHex(focused.At(3, 3));
  EXPECT_EQ(focused.At(6, 6), kNormalFace) << ToHex(focused.At(6, 6));
  EXPECT_EQ(FaceOf(Button("Aç")), kNormalFace);

  Hover(Button("Aç"));
  EXPECT_TRUE(WaitUntil([&] { return FaceOf(Button("Aç")) == kHotFace; }, kWait))
      << ToHex(FaceOf(Button("Aç")));
  const std::string path = ScreenshotPath("hover");
  const Image window = CaptureClient(window_);
  SavePng(window, path);
  const Image saved = LoadPng(path);
  // Fatal, as the counts below compare the two pictures over their full sizes.
  ASSERT_EQ(saved.Width(), window.Width());
  ASSERT_EQ(saved.Height(), window.Height());
  EXPECT_EQ(saved.Count(RECT{0, 0, saved.Width(), saved.Height()}, kHotFace),
            window.Count(RECT{0, 0, window.Width(), window.Height()}, kHotFace));
  // Keeps the equality above from passing on 0 == 0: the hot face must really be in the picture.
  EXPECT_GT(saved.Count(RECT{0, 0, saved.Width(), saved.Height()}, kHotFace), 0);

  // Held down, the button looks pressed; released elsewhere, it does not click.
  MouseDownAt(CentreOf(Button("Klasör")));
  EXPECT_TRUE(WaitUntil([&] { return FaceOf(Button("Klasör")) == kPressedFace; }, kWait))
      << ToHex(FaceOf(Button("Klasör")));
  // Point (150, 100) of the client area lies above the button row, which starts at y = 160. The
  // button holds the mouse capture, so it still receives the release, but outside its rectangle.
  MoveMouseTo(POINT{ClientRectOnScreen(window_).left + 150, ClientRectOnScreen(window_).top + 100});
  MouseUp();
  EXPECT_TRUE(WaitUntil([&] { return FaceOf(Button("Klasör")) == kNormalFace; }, kWait));
  // An unchanged status shows that no click came of it.
  EXPECT_EQ(Status(), "Hazır");
}

TEST_F(DriverTest, SpaceShowsThePressedLookOnKeyDownAndClicksOnKeyUp) {
  Start();
  KeyDown(VK_SPACE);
  EXPECT_TRUE(WaitUntil([&] { return FaceOf(Button("Mesaj")) == kPressedFace; }, kWait))
      << ToHex(FaceOf(Button("Mesaj")));
  // The key is still down, so no click may have happened yet; the box appears only after KeyUp.
  EXPECT_FALSE(FindMessageBox(process_->Id()).has_value());
  KeyUp(VK_SPACE);
  const MessageBoxInfo box = WaitForMessageBox(process_->Id(), kWait);
  PressKey(VK_RETURN);  // the box's default button
  EXPECT_TRUE(WaitForWindowGone(box.handle, kWait));
  EXPECT_TRUE(WaitForStatus("Mesaj kapandı")) << Status();
}

// "Mesaj" has the focus at the start, and its window procedure is what writes "Escape" to the
// label.
TEST_F(DriverTest, EscapeReachesTheFocusedControl) {
  Start();
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(WaitForStatus("Escape")) << Status();
}

TEST_F(DriverTest, ReadsTheFocusOfAnotherProcess) {
  Start();
  EXPECT_EQ(KeyboardFocus(window_), Button("Mesaj"));
  PressKey(VK_TAB);
  Settle(window_);
  EXPECT_EQ(KeyboardFocus(window_), Button("Klasör"));
}

TEST_F(DriverTest, MovesThePointerToTheExactPixel) {
  Start();
  const RECT client = ClientRectOnScreen(window_);
  // The first pixel, one inside and the last one. Right and bottom of a RECT are exclusive, hence
  // the minus 1.
  for (POINT point : {POINT{client.left, client.top}, POINT{client.left + 151, client.top + 77},
                      POINT{client.right - 1, client.bottom - 1}}) {
    MoveMouseTo(point);
    const POINT now = MousePosition();
    EXPECT_EQ(now.x, point.x);
    EXPECT_EQ(now.y, point.y);
  }
}

// The stand-in scales itself by the DPI the system reports, as setup.exe must.
struct DpiCase {
  const char* name;
  DWORD dpi;
  int client_width;
  int button_left;
};

void PrintTo(const DpiCase& row, std::ostream* out) { *out << row.name; }

class DpiTest : public DriverTest, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(DpiTest, ProgramsStartedAfterSettingLogPixelsSeeIt) {
  SetRegistryDword(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels", GetParam().dpi);
  Start();
  EXPECT_EQ(ChildWindows(window_).at(1).text, "dpi=" + std::to_string(GetParam().dpi));
  const RECT client = ClientRectOnScreen(window_);
  EXPECT_EQ(client.right - client.left, GetParam().client_width);
  EXPECT_EQ(FindChild(window_, {"TStandInButton", "Çıkış"}).client.left, GetParam().button_left);
  SavePng(CaptureWindow(window_), ScreenshotPath("window"));
}

// 144 / 96 is 1.5, so the client width 300 becomes 450 and the button's left edge 224 becomes 336.
INSTANTIATE_TEST_SUITE_P(Dpi, DpiTest,
                         ::testing::Values(DpiCase{"dpi96", 96, 300, 224},
                                           DpiCase{"dpi144", 144, 450, 336}),
                         testing_support::CaseName());

// An empty argument needs quotes or it would vanish. Backslashes count as escapes only before a
// quote, so the inner one in "C:\a b\" stays single, while the last one is doubled to keep it from
// escaping the closing quote.
TEST(QuoteArgumentTest, QuotesAsTheRuntimeSplits) {
  EXPECT_EQ(QuoteArgument(L"plain"), L"plain");
  EXPECT_EQ(QuoteArgument(L""), L"\"\"");
  EXPECT_EQ(QuoteArgument(L"a b"), L"\"a b\"");
  EXPECT_EQ(QuoteArgument(L"C:\\a b\\"), L"\"C:\\a b\\\\\"");
  EXPECT_EQ(QuoteArgument(L"say \"hi\""), L"\"say \\\"hi\\\"\"");
}

TEST(ImageTest, CropsAndFindsTheInkOnABackground) {
  const Rgb white = RgbFromHex(0xFFFFFF);
  const Rgb ink = RgbFromHex(0x102030);
  Image image(10, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) image.Set(x, y, white);
  }
  image.Set(3, 2, ink);
  image.Set(6, 5, ink);
  // Ink at (3, 2) and (6, 5) gives 3, 2, 7, 6, because right and bottom are one past the last ink
  // pixel.
  const RECT bounds = image.InkBounds(RECT{0, 0, 10, 8}, white);
  EXPECT_EQ(bounds.left, 3);
  EXPECT_EQ(bounds.top, 2);
  EXPECT_EQ(bounds.right, 7);
  EXPECT_EQ(bounds.bottom, 6);
  // Columns 0 to 2 hold no ink, and the result is then an empty rectangle.
  const RECT none = image.InkBounds(RECT{0, 0, 3, 8}, white);
  EXPECT_TRUE(IsRectEmpty(&none));
  // The crop moves the origin to (3, 2), so the ink at (6, 5) is found at (3, 3).
  const Image part = image.Crop(RECT{3, 2, 7, 6});
  EXPECT_EQ(part.Width(), 4);
  EXPECT_EQ(part.Height(), 4);
  EXPECT_EQ(part.At(0, 0), ink);
  EXPECT_EQ(part.At(3, 3), ink);
  EXPECT_EQ(part.At(1, 1), white);
  // The right edge 11 passes the width of 10: Crop throws and does not trim the rectangle.
  EXPECT_THROW(image.Crop(RECT{5, 5, 11, 8}), std::out_of_range);
}

// A path that already has a drive letter passes through unchanged, so callers may hand in either
// kind.
TEST(WindowsPathTest, MapsTheLinuxRootToDriveZ) {
  EXPECT_EQ(WindowsPathFromUnix("/work/build/a.exe"), "Z:\\work\\build\\a.exe");
  EXPECT_EQ(WindowsPathFromUnix("C:\\x"), "C:\\x");
}

}  // namespace
}  // namespace e2e
