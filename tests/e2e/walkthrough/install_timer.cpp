// install_timer.exe: how long setup.exe takes to install a distribution, for
// scripts/bench.sh. It starts setup.exe, presses "Kur" and measures until the
// installation's closing box (the Flash notice of a prefix without Flash)
// appears, answers it and ends setup.exe with "TAMAM". Prints
// "install_seconds S". Given setuparc.exe, an archive and a folder as well, it
// first times "setuparc.exe extract --threads N ARCHIVE FOLDER\threads-N" in the
// same prefix, from its start to its end, for each thread count N given (1 when
// none is), and prints "extract_seconds N S" for each.
//
//   install_timer DISTRIBUTION [SETUPARC ARCHIVE FOLDER [N...]]   (Unix or Windows paths)
//
// It runs in a Wine prefix on a virtual display (cmake/wine-run.sh); the
// recorder stands in for the browser and the read-me viewer.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "core/utf8.h"
#include "input.h"
#include "message_box.h"
#include "process.h"
#include "setup_window.h"
#include "shell_open.h"
#include "window_tree.h"

namespace e2e {
namespace {

constexpr Milliseconds kStartTimeout(60000);     // the first run also makes the base prefix
constexpr Milliseconds kInstallTimeout(600000);  // a large distribution under Wine

double TimeExtraction(const std::string& setuparc, const std::string& archive,
                      const std::string& folder, const std::string& threads) {
  StartOptions options;
  options.arguments = {"extract", "--threads", threads, archive, folder + "\\threads-" + threads};
  const auto start = std::chrono::steady_clock::now();
  Process extract = Process::Start(setuparc, options);
  const std::optional<DWORD> code = extract.WaitForExit(kInstallTimeout);
  const auto end = std::chrono::steady_clock::now();
  if (!code || *code != 0) throw DriverError("setuparc.exe extract failed");
  return std::chrono::duration<double>(end - start).count();
}

double TimeInstallation(const std::string& distribution) {
  const std::string recorder = WindowsPathFromUnix(ZEMRID_E2E_RECORDER_EXE);
  RegisterOpenRecorderForScheme(recorder, "http");
  RegisterOpenRecorderForExtension(recorder, ".rtf");
  ClearOpened();

  StartOptions options;
  options.working_folder = "C:\\windows";
  Process setup = Process::Start(distribution + "\\setup.exe", options);
  const HWND window =
      WaitForTopLevelWindow(setup.Id(), {kWindowClass, kWindowCaption}, kStartTimeout);
  if (!WaitUntil([&] { return ControlAt(window, kFolderLabel, 96).text != "---"; },
                 kStartTimeout)) {
    throw DriverError("setup.exe did not show its installation folder");
  }
  const HWND install = FindChild(window, {kButtonClass, kInstallButton}).handle;
  BringToForeground(window);
  const auto start = std::chrono::steady_clock::now();
  Click(install);
  const MessageBoxInfo notice = WaitForMessageBox(setup.Id(), kInstallTimeout);
  const auto end = std::chrono::steady_clock::now();
  // Any other box is the failure message: nothing to time.
  if (notice.text.compare(0, 20, std::string(kFlashNotice), 0, 20) != 0) {
    throw DriverError("the installation ended with \"" + notice.text + "\"");
  }
  PressMessageBoxButton(notice, "OK");
  if (!WaitForWindowGone(notice.handle, kStartTimeout)) throw DriverError("the box stayed");
  Click(FindChild(window, {kButtonClass, kFinishedButton}).handle);
  if (!setup.WaitForExit(kStartTimeout)) throw DriverError("setup.exe did not end after TAMAM");
  return std::chrono::duration<double>(end - start).count();
}

}  // namespace
}  // namespace e2e

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 && argc < 5) {
    std::cerr << "usage: install_timer DISTRIBUTION [SETUPARC ARCHIVE FOLDER [THREADS...]]\n";
    return 2;
  }
  try {
    if (argc >= 5) {
      const auto windows_path = [&](int i) {
        return e2e::WindowsPathFromUnix(core::Narrow(argv[i]));
      };
      std::vector<std::string> thread_counts;
      for (int i = 5; i < argc; ++i) thread_counts.push_back(core::Narrow(argv[i]));
      if (thread_counts.empty()) thread_counts.push_back("1");
      for (const std::string& threads : thread_counts) {
        std::printf(
            "extract_seconds %s %.3f\n", threads.c_str(),
            e2e::TimeExtraction(windows_path(2), windows_path(3), windows_path(4), threads));
      }
    }
    const double seconds = e2e::TimeInstallation(e2e::WindowsPathFromUnix(core::Narrow(argv[1])));
    std::printf("install_seconds %.3f\n", seconds);
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "install_timer: " << error.what() << "\n";
    return 1;
  }
}
