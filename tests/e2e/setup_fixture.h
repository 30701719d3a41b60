// The fixture of the end-to-end tests of setup.exe: a distribution folder in
// the test's own Wine prefix, the registry as the case needs it, the program
// started as a user starts it, and its window, controls and boxes at hand.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "folder_dialog.h"
#include "message_box.h"
#include "process.h"
#include "screenshot.h"
#include "setup_window.h"
#include "window_tree.h"

namespace e2e {

// How long a step may take before the test fails: the program's start under
// Wine takes a second or two, so this only stops a test that hangs.
inline constexpr Milliseconds kStepTimeout(30000);

// Paths from the build (CMake passes Linux paths; environment variables of
// the same names override them), as Windows paths.
std::string SetupExePath();  // empty when the build has no setup.exe
std::string RecorderExePath();
std::string ScreenshotFolder();
// The demo distribution of this build (setup.exe, setup.txt, setup.0, setup.1).
std::string DemoDistributionFolder();
// A folder of the Linux side whose setup.txt opens but cannot be read (a link
// to /proc/self/mem, where nothing is mapped at offset 0): a Unix path.
std::string UnreadableSetupTextFolder();

// UTF-8 text in Windows-1254, as setup.txt is stored; throws DriverError for
// text the code page cannot hold.
std::string Cp1254(const std::string& utf8);

class SetupTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Saves a picture of the whole screen when the case failed, then makes sure
  // the program is gone.
  void TearDown() override;

  // --- before the start
  // Makes a distribution folder (a path on C:, with any characters, or a drive
  // root such as "D:\", which is then mapped to a new folder of the prefix) and
  // copies setup.exe into it. Returns the folder.
  std::string MakeDistribution(const std::string& folder = "C:\\dist");
  // The same at the root of a drive mapped to an existing folder of the Linux
  // side (a Unix path), for files that a Windows program cannot make.
  std::string MakeDistributionOn(char drive, const std::string& unix_folder);
  const std::string& Distribution() const { return distribution_; }
  // The distribution folder joined with a name, with one backslash between.
  std::string InDistribution(const std::string& name) const;
  // Writes setup.txt's bytes (already in Windows-1254, see Cp1254).
  void WriteSetupText(const std::string& bytes);
  // A distribution for installing: MakeDistribution, then those of the demo
  // distribution's setup.txt, setup.0 and setup.1 that `demo_files` names
  // (leave one out to have it missing). Also moves the Desktop to a folder
  // with Turkish letters (MoveDesktopIntoPrefix), as an installation puts a
  // shortcut there.
  std::string MakeDemoDistribution(const std::string& folder = "C:\\dist",
                                   const std::vector<std::string>& demo_files = {
                                       "setup.txt", "setup.0", "setup.1"});
  // A distribution folder made by other means (setuparc dist): setup.exe is
  // started from there. Also moves the Desktop as MakeDemoDistribution does.
  void UseDistribution(const std::string& folder);
  // Copies one file of the demo distribution into the distribution folder.
  void CopyFromDemo(const std::string& name);
  // The Desktop becomes kDesktopFolder, whose name has Turkish letters (see
  // MoveDesktopTo).
  static void MoveDesktopIntoPrefix();

  // HKLM\Software\Microsoft\Windows\CurrentVersion "ProgramFilesDir" in the 32-bit view.
  static std::string ProgramFilesDir();  // empty when missing
  static void SetProgramFilesDir(const std::string& value);
  static void DeleteProgramFilesDir();
  // HKCU\Control Panel\Desktop "LogPixels": the DPI programs started later see.
  void SetDpi(DWORD dpi);
  // The recorder becomes the shell's "open" handler of http:// addresses.
  void RecordWebOpens();
  // ... and of documents with this extension (".rtf").
  void RecordDocumentOpens(const std::string& extension);

  // --- the program
  // Starts <distribution>\setup.exe in `working_folder` (not its own folder
  // by default, so a program that looks in the current folder instead of its
  // own is caught).
  void StartSetup(const std::string& working_folder = "C:\\windows");
  // Waits for the setup window and brings it to the front.
  HWND WaitForSetupWindow();
  // Waits until the start-up steps have filled the folder label.
  void WaitForStartUp();
  Process& SetupProcess();
  HWND Window() const { return window_; }
  // The exit code, or nothing when the program still runs after `timeout`.
  std::optional<DWORD> WaitForExit(Milliseconds timeout = kStepTimeout);

  // --- the window's controls
  int Scale(int pixels_at_96_dpi) const;
  // A control's place in the client area, scaled to the DPI (right and bottom
  // exclusive).
  RECT Scaled(const ControlPlace& place) const;
  // The child window at a control's place (scaled to the DPI, 1 pixel of
  // rounding allowed); fails the test with the list of children when none is.
  WindowInfo ControlAt(const ControlPlace& place) const;
  std::string TextAt(const ControlPlace& place) const;
  // A push button of the window by its caption.
  WindowInfo Button(const std::string& caption) const;
  // Waits until the control at `place` shows `text`; returns what it shows.
  std::string WaitForText(const ControlPlace& place, const std::string& text) const;

  MessageBoxInfo WaitForMessageBox() const;
  FolderDialog WaitForFolderDialog() const;

  // Saves the setup window (with its frame), or a message box or dialog, as
  // <screenshots>\setup\<case>\NN-name.png and returns the picture.
  Image Screenshot(const std::string& name, HWND window = nullptr);
  // The same without waiting for the window to settle, for a state that keeps
  // changing (the progress bar while installing).
  Image ScreenshotNow(const std::string& name);
  // The client area of the setup window or of one of its controls, cut out of
  // a Screenshot() of the setup window.
  Image ClientPart(const Image& window_screenshot, HWND window) const;

 private:
  std::string ScreenshotPath(const std::string& name);

  std::string distribution_;
  DWORD dpi_ = 96;
  std::unique_ptr<Process> process_;
  HWND window_ = nullptr;
  int screenshots_ = 0;
};

}  // namespace e2e
