#include "setup_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "backup/cp1254.h"
#include "drives.h"
#include "files.h"
#include "input.h"
#include "registry.h"
#include "shell_open.h"

namespace e2e {

namespace {

// "ProgramFilesDir" as setup.exe reads it: in the 32-bit registry view, which a
// 64-bit prefix keeps under Wow6432Node, as 64-bit Windows does.
constexpr char kCurrentVersionKey[] = "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion";

std::string FromBuild(const char* variable, const char* built) {
  const std::string overridden = GetEnv(variable);
  return WindowsPathFromUnix(overridden.empty() ? built : overridden);
}

std::string CaseFolder() {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name();
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  return name;
}

}  // namespace

std::string SetupExePath() {
#ifdef ZEMRID_E2E_SETUP_EXE
  return FromBuild("ZEMRID_E2E_SETUP_EXE", ZEMRID_E2E_SETUP_EXE);
#else
  return FromBuild("ZEMRID_E2E_SETUP_EXE", "");
#endif
}

std::string RecorderExePath() {
  return FromBuild("ZEMRID_E2E_RECORDER_EXE", ZEMRID_E2E_RECORDER_EXE);
}

std::string UnreadableSetupTextFolder() {
  const std::string overridden = GetEnv("ZEMRID_E2E_UNREADABLE");
  return overridden.empty() ? ZEMRID_E2E_UNREADABLE : overridden;
}

std::string DemoDistributionFolder() {
  return FromBuild("ZEMRID_E2E_DEMO_DIST", ZEMRID_E2E_DEMO_DIST);
}

std::string ScreenshotFolder() {
  return FromBuild("ZEMRID_E2E_SCREENSHOTS", ZEMRID_E2E_SCREENSHOTS);
}

std::string Cp1254(const std::string& utf8) {
  std::optional<std::string> bytes = backup::Utf8ToCp1254(utf8);
  if (!bytes) throw DriverError("no Windows-1254 form for '" + utf8 + "'");
  return *bytes;
}

void SetupTest::SetUp() {
  ASSERT_FALSE(SetupExePath().empty())
      << "this build has no setup.exe (no target 'setup'); set ZEMRID_E2E_SETUP_EXE to one";
  ASSERT_TRUE(FileExists(SetupExePath())) << SetupExePath() << " does not exist";
  // Pictures of an earlier run of this case would mix with this run's.
  DeleteFilesIn(ScreenshotFolder() + "\\setup\\" + CaseFolder(), "*.png");
  // A pointer left over a button would show its hover look.
  MoveMouseTo(POINT{0, 0});
  ClearOpened();
}

void SetupTest::TearDown() {
  if (HasFailure()) {
    try {
      const RECT screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                        GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                        GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
      const std::string path = ScreenshotPath("failure");
      SavePng(CaptureScreen(screen), path);
      std::cout << "screen at the failure: " << path << "\n";
    } catch (const std::exception& error) {
      std::cout << "no screenshot of the failure: " << error.what() << "\n";
    }
  }
  process_.reset();  // kills a program that still runs
}

std::string SetupTest::MakeDistribution(const std::string& folder) {
  const bool drive_root = folder.size() == 3 && folder[1] == ':' && folder[2] == '\\';
  if (drive_root && folder[0] != 'C' && folder[0] != 'c') {
    MakeDriveRoot(folder[0]);
  } else if (!drive_root) {
    CreateFolders(folder);
  }
  distribution_ = folder;
  CopyFileTo(SetupExePath(), InDistribution("setup.exe"));
  return distribution_;
}

std::string SetupTest::MakeDistributionOn(char drive, const std::string& unix_folder) {
  MapDrive(drive, unix_folder);
  distribution_ = std::string(1, drive) + ":\\";
  CopyFileTo(SetupExePath(), InDistribution("setup.exe"));
  return distribution_;
}

std::string SetupTest::InDistribution(const std::string& name) const {
  if (distribution_.empty()) throw DriverError("no distribution folder yet");
  return distribution_.back() == '\\' ? distribution_ + name : distribution_ + "\\" + name;
}

void SetupTest::WriteSetupText(const std::string& bytes) {
  WriteFileBytes(InDistribution("setup.txt"), bytes);
}

std::string SetupTest::MakeDemoDistribution(const std::string& folder,
                                            const std::vector<std::string>& demo_files) {
  MakeDistribution(folder);
  for (const std::string& name : demo_files) CopyFromDemo(name);
  MoveDesktopIntoPrefix();
  return distribution_;
}

void SetupTest::UseDistribution(const std::string& folder) {
  distribution_ = folder;
  MoveDesktopIntoPrefix();
}

void SetupTest::CopyFromDemo(const std::string& name) {
  const std::string from = DemoDistributionFolder() + "\\" + name;
  if (!FileExists(from)) {
    throw DriverError(from + " does not exist: build the target demo_distribution, or set " +
                      "ZEMRID_E2E_DEMO_DIST to a demo distribution");
  }
  CopyFileTo(from, InDistribution(name));
}

void SetupTest::MoveDesktopIntoPrefix() { MoveDesktopTo(kDesktopFolder); }

std::string SetupTest::ProgramFilesDir() {
  return ReadRegistryString(HKEY_LOCAL_MACHINE, kCurrentVersionKey, "ProgramFilesDir")
      .value_or(std::string());
}

void SetupTest::SetProgramFilesDir(const std::string& value) {
  SetRegistryString(HKEY_LOCAL_MACHINE, kCurrentVersionKey, "ProgramFilesDir", value);
}

void SetupTest::DeleteProgramFilesDir() {
  DeleteRegistryValue(HKEY_LOCAL_MACHINE, kCurrentVersionKey, "ProgramFilesDir");
}

void SetupTest::SetDpi(DWORD dpi) {
  SetRegistryDword(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels", dpi);
  dpi_ = dpi;
}

void SetupTest::RecordWebOpens() { RegisterOpenRecorderForScheme(RecorderExePath(), "http"); }

void SetupTest::RecordDocumentOpens(const std::string& extension) {
  RegisterOpenRecorderForExtension(RecorderExePath(), extension);
}

void SetupTest::StartSetup(const std::string& working_folder) {
  StartOptions options;
  options.working_folder = working_folder;
  process_ = std::make_unique<Process>(Process::Start(InDistribution("setup.exe"), options));
  // A program started again has a window of its own.
  window_ = nullptr;
}

Process& SetupTest::SetupProcess() {
  if (!process_) throw DriverError("setup.exe was not started");
  return *process_;
}

HWND SetupTest::WaitForSetupWindow() {
  window_ =
      WaitForTopLevelWindow(SetupProcess().Id(), {kWindowClass, kWindowCaption}, kStepTimeout);
  BringToForeground(window_);
  return window_;
}

void SetupTest::WaitForStartUp() {
  if (window_ == nullptr) WaitForSetupWindow();
  const bool done = WaitUntil([&] { return TextAt(kFolderLabel) != "---"; }, kStepTimeout);
  if (!done) throw DriverError("the start-up steps did not fill the folder label");
}

std::optional<DWORD> SetupTest::WaitForExit(Milliseconds timeout) {
  return SetupProcess().WaitForExit(timeout);
}

int SetupTest::Scale(int pixels) const { return MulDiv(pixels, static_cast<int>(dpi_), 96); }

RECT SetupTest::Scaled(const ControlPlace& place) const {
  return RECT{Scale(place.left), Scale(place.top), Scale(place.left + place.width),
              Scale(place.top + place.height)};
}

WindowInfo SetupTest::ControlAt(const ControlPlace& place) const {
  return e2e::ControlAt(window_, place, dpi_);
}

std::string SetupTest::TextAt(const ControlPlace& place) const { return ControlAt(place).text; }

WindowInfo SetupTest::Button(const std::string& caption) const {
  return FindChild(window_, {kButtonClass, caption});
}

std::string SetupTest::WaitForText(const ControlPlace& place, const std::string& text) const {
  std::string shown;
  WaitUntil(
      [&] {
        shown = TextAt(place);
        return shown == text;
      },
      kStepTimeout);
  return shown;
}

MessageBoxInfo SetupTest::WaitForMessageBox() const {
  if (!process_) throw DriverError("setup.exe was not started");
  return e2e::WaitForMessageBox(process_->Id(), kStepTimeout);
}

FolderDialog SetupTest::WaitForFolderDialog() const {
  if (!process_) throw DriverError("setup.exe was not started");
  return FolderDialog::WaitFor(process_->Id(), kStepTimeout);
}

std::string SetupTest::ScreenshotPath(const std::string& name) {
  char number[8];
  std::snprintf(number, sizeof(number), "%02d-", ++screenshots_);
  return ScreenshotFolder() + "\\setup\\" + CaseFolder() + "\\" + number + name + ".png";
}

Image SetupTest::Screenshot(const std::string& name, HWND window) {
  if (window == nullptr) window = window_;
  if (window == nullptr) throw DriverError("no window to take a picture of");
  Image image = CaptureSettledWindow(window);
  SavePng(image, ScreenshotPath(name));
  return image;
}

Image SetupTest::ScreenshotNow(const std::string& name) {
  if (window_ == nullptr) throw DriverError("no window to take a picture of");
  Image image = CaptureWindow(window_);
  SavePng(image, ScreenshotPath(name));
  return image;
}

Image SetupTest::ClientPart(const Image& window_screenshot, HWND window) const {
  RECT frame{};
  if (!GetWindowRect(window_, &frame)) ThrowLastError("GetWindowRect");
  RECT part = ClientRectOnScreen(window);
  OffsetRect(&part, -frame.left, -frame.top);
  return window_screenshot.Crop(part);
}

}  // namespace e2e
