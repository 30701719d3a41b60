// demo_walkthrough.exe: installs the demo distribution as a user would, for
// scripts/demo.sh on a machine without a display. It starts setup.exe, saves a
// picture of each state, answers the boxes, and then prints what the
// installation left: the folder tree, the shortcuts and the registry entries,
// its entry in the list of installed programs. Then it removes the
// installation as that list does, through the entry's UninstallString, and
// prints what is left.
//
//   demo_walkthrough DISTRIBUTION PICTURES    (Unix or Windows paths)
//
// It runs in a throwaway Wine prefix on a virtual display (cmake/wine-run.sh).
// The recorder stands in for the browser and the read-me viewer.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/dos_date.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "files.h"
#include "input.h"
#include "link_reader.h"
#include "message_box.h"
#include "process.h"
#include "registry.h"
#include "screenshot.h"
#include "setup_window.h"
#include "shell_open.h"
#include "window_tree.h"

namespace e2e {
namespace {

constexpr Milliseconds kTimeout(60000);  // the first run also makes the base prefix
// Where a 32-bit program's view of HKLM\Software lies in a 64-bit prefix.
constexpr char kUninstallKey[] =
    "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zemrid-1 v2.0";

class Walkthrough {
 public:
  Walkthrough(std::string distribution, std::string pictures_unix)
      : distribution_(std::move(distribution)),
        pictures_unix_(std::move(pictures_unix)),
        pictures_(WindowsPathFromUnix(pictures_unix_)) {}

  void Run() {
    MoveDesktopTo(kDesktopFolder);
    const std::string recorder = WindowsPathFromUnix(ZEMRID_E2E_RECORDER_EXE);
    RegisterOpenRecorderForScheme(recorder, "http");
    RegisterOpenRecorderForExtension(recorder, ".rtf");
    ClearOpened();

    StartOptions options;
    options.working_folder = "C:\\windows";
    setup_ = std::make_unique<Process>(Process::Start(distribution_ + "\\setup.exe", options));
    window_ = WaitForTopLevelWindow(setup_->Id(), {kWindowClass, kWindowCaption}, kTimeout);
    BringToForeground(window_);
    if (!WaitUntil([&] { return Label() != "---"; }, kTimeout)) {
      throw DriverError("setup.exe did not show its installation folder");
    }
    const std::string install_dir = Label();
    Say("ready: the package \"" + ControlAt(window_, kPackageName, 96).text +
        "\" is to be installed into " + install_dir);
    Save("ready", CaptureSettledWindow(window_));

    PressInstall();
    const MessageBoxInfo notice = WaitForMessageBox(setup_->Id(), kTimeout);
    Say("a box \"" + notice.caption + "\":\n" + Indent(notice.text));
    Save("flash-notice", CaptureSettledWindow(notice.handle));
    PressMessageBoxButton(notice, "OK");
    if (!WaitForWindowGone(notice.handle, kTimeout)) throw DriverError("the box stayed");
    Say("finished: " + Label() + " The button reads \"" +
        FindChild(window_, {kButtonClass, kFinishedButton}).text + "\".");
    Save("finished", CaptureSettledWindow(window_));

    Click(FindChild(window_, {kButtonClass, kFinishedButton}).handle);
    const std::optional<DWORD> code = setup_->WaitForExit(kTimeout);
    if (!code) throw DriverError("setup.exe did not end after TAMAM");
    WaitForOpened(2, Milliseconds(10000));
    Say("TAMAM: setup.exe ended with exit code " + std::to_string(*code));
    Save("after-tamam",
         CaptureScreen(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}));

    PrintOpened();
    PrintTree(install_dir);
    PrintShortcuts();
    PrintRegistry();
    PrintUninstallEntry();
    const std::string uninstall_folder =
        SpecialFolderPath(CSIDL_COMMON_APPDATA) + "\\Zemrid-1 v2.0";
    PrintUninstallFolder(uninstall_folder);

    Uninstall();
    Say("after the removal:");
    if (FolderExists(install_dir)) {
      PrintTree(install_dir);
    } else {
      std::cout << "    " << install_dir << "  (gone)\n";
    }
    PrintUninstallFolder(uninstall_folder);
    PrintShortcuts();
    PrintRegistry();
    PrintUninstallEntry();
  }

 private:
  std::string Label() const { return ControlAt(window_, kFolderLabel, 96).text; }

  // The demo's archives are small: the installing state lasts a moment. The
  // bar's corner is watched straight on the screen from the click on, and the
  // window pictured as soon as the bar shows.
  void PressInstall() {
    const HWND install = FindChild(window_, {kButtonClass, kInstallButton}).handle;
    const RECT client = ClientRectOnScreen(window_);
    const RECT corner{client.left + kProgressBar.left, client.top + kProgressBar.top,
                      client.left + kProgressBar.left + 1, client.top + kProgressBar.top + 1};
    constexpr Rgb kBarBorder = RgbFromHex(0x805600);
    BringToForeground(window_);
    ClickAt(CentreOf(install));
    std::optional<Image> installing;
    WaitUntil(
        [&] {
          if (CaptureScreen(corner).At(0, 0) == kBarBorder) installing = CaptureWindow(window_);
          return installing || FindMessageBox(setup_->Id());
        },
        kTimeout, Milliseconds(0));
    if (installing) {
      Say("installing: " + std::string(kInstallingText));
      Save("installing", *installing);
    } else {
      Say("installing: over before a picture could be taken");
    }
  }

  void Save(const std::string& name, const Image& picture) {
    char number[8];
    std::snprintf(number, sizeof(number), "%02d-", ++pictures_taken_);
    SavePng(picture, pictures_ + "\\" + number + name + ".png");
    std::cout << "    picture: " << pictures_unix_ << "/" << number << name << ".png\n";
  }

  static void Say(const std::string& text) { std::cout << "==> " << text << "\n" << std::flush; }

  static std::string Indent(const std::string& text) {
    std::string out = "    ";
    for (char c : text) {
      if (c == '\r') continue;
      out += c;
      if (c == '\n') out += "    ";
    }
    return out;
  }

  static void PrintOpened() {
    Say("opened through the shell:");
    for (const std::string& line : OpenedSoFar()) std::cout << "    " << line << "\n";
  }

  static void PrintTree(const std::string& install_dir) {
    Say("installed below " + install_dir + ":");
    for (const TreeEntry& entry : ListTree(install_dir)) {
      if (entry.folder) {
        std::printf("    %10s  %19s  %s\\\n", "", "", entry.path.c_str());
        continue;
      }
      const backup::TDateTimeFields date =
          backup::UnpackDateTime(entry.packed_date).value_or(backup::TDateTimeFields{});
      std::printf("    %10lld  %04d-%02d-%02d %02d:%02d:%02d  %s\n",
                  static_cast<long long>(entry.size), date.Year, date.Month, date.Day, date.Hour,
                  date.Minute, date.Second, entry.path.c_str());
    }
    std::fflush(stdout);
  }

  // The uninstaller's own folder, and what in it goes when Windows next starts.
  static void PrintUninstallFolder(const std::string& folder) {
    Say("the uninstaller and its record, in " + folder + ":");
    if (!FolderExists(folder)) {
      std::cout << "    (gone)\n";
      return;
    }
    const std::vector<std::string> at_restart = PendingRestartOperations();
    const auto queued = [&](const std::string& path) {
      return std::find(at_restart.begin(), at_restart.end(), path) != at_restart.end();
    };
    for (const TreeEntry& entry : ListTree(folder)) {
      std::printf("    %10lld  %s%s\n", static_cast<long long>(entry.size), entry.path.c_str(),
                  queued(folder + "\\" + entry.path) ? "  (deleted at the next restart)" : "");
    }
    if (queued(folder)) std::cout << "    the folder itself: deleted at the next restart\n";
    std::fflush(stdout);
  }

  static void PrintShortcuts() {
    Say("shortcuts:");
    const core::TComApartment com;
    const std::string group = SpecialFolderPath(CSIDL_PROGRAMS) + "\\Zemrid-1 v2.0";
    for (const std::string& folder :
         {SpecialFolderPath(CSIDL_STARTMENU), std::string(kDesktopFolder), group}) {
      if (!FolderExists(folder)) {
        std::cout << "    " << folder << "  (gone)\n";
        continue;
      }
      for (const TreeEntry& entry : ListTree(folder)) {
        if (entry.folder || entry.path.find('\\') != std::string::npos || entry.path.size() < 4 ||
            entry.path.substr(entry.path.size() - 4) != ".lnk") {
          continue;
        }
        const std::string file = folder + "\\" + entry.path;
        const LinkContents link = ReadLink(file);
        std::cout << "    " << file << "\n"
                  << "        -> "
                  << (link.item_name.find("://") != std::string::npos ? link.item_name : link.path)
                  << "\n"
                  << "        working folder: " << link.working_folder << "\n"
                  << "        description:    " << link.description << "\n";
      }
    }
  }

  // Runs the entry's UninstallString as the list of installed programs does
  // and answers "Yes" and the closing box.
  void Uninstall() {
    const std::optional<std::string> command =
        ReadRegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString");
    if (!command) throw DriverError("the installation has no UninstallString");
    Say("removing: " + *command);
    Process kaldir = Process::StartCommandLine(*command, "C:\\windows");
    const MessageBoxInfo question = WaitForMessageBox(kaldir.Id(), kTimeout);
    Say("a box \"" + question.caption + "\":\n" + Indent(question.text));
    Save("uninstall-question", CaptureSettledWindow(question.handle));
    PressMessageBoxButton(question, "Yes");
    const MessageBoxInfo done = WaitForMessageBox(kaldir.Id(), kTimeout);
    Say("a box \"" + done.caption + "\":\n" + Indent(done.text));
    Save("uninstall-done", CaptureSettledWindow(done.handle));
    PressMessageBoxButton(done, "OK");
    const std::optional<DWORD> code = kaldir.WaitForExit(kTimeout);
    if (!code) throw DriverError("kaldir.exe did not end");
    Say("kaldir.exe ended with exit code " + std::to_string(*code));
  }

  // The entry as the list of installed programs reads it (a 32-bit program's view).
  static void PrintUninstallEntry() {
    Say("list of installed programs (HKLM\\" + std::string(kUninstallKey) + "):");
    core::TUniqueKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, core::Widen(kUninstallKey).c_str(), 0, KEY_READ,
                      key.receive()) != ERROR_SUCCESS) {
      std::cout << "    (no entry)\n";
      return;
    }
    for (const char* name : {"DisplayName", "DisplayVersion", "Publisher", "DisplayIcon",
                             "InstallLocation", "UninstallString", "URLInfoAbout", "InstallDate"}) {
      std::cout << "    " << name << " = "
                << ReadRegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, name).value_or("(missing)")
                << "\n";
    }
    for (const char* name : {"EstimatedSize", "NoModify", "NoRepair"}) {
      const std::optional<DWORD> value = ReadRegistryDword(HKEY_LOCAL_MACHINE, kUninstallKey, name);
      std::cout << "    " << name << " = " << (value ? std::to_string(*value) : "(missing)")
                << "\n";
    }
  }

  static void PrintRegistry() {
    Say("registry (HKEY_CLASSES_ROOT):");
    for (const char* type : {"zmr", "fhr"}) {
      PrintKey("." + std::string(type));
      PrintKey(type);
    }
  }

  // A key's default value, then its subkeys', depth first.
  static void PrintKey(const std::string& key) {
    core::TUniqueKey handle;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, core::Widen(key).c_str(), 0, KEY_READ, handle.receive()) !=
        ERROR_SUCCESS) {
      std::cout << "    " << key << "  (missing)\n";
      return;
    }
    wchar_t value[1024] = {};
    DWORD size = sizeof(value) - sizeof(wchar_t);
    DWORD type = 0;
    const bool has_value =
        RegQueryValueExW(handle.get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value),
                         &size) == ERROR_SUCCESS &&
        type == REG_SZ;
    std::cout << "    " << key << " = " << (has_value ? core::Narrow(value) : "(no value)") << "\n";
    std::vector<std::string> subkeys;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
      DWORD length = 256;
      if (RegEnumKeyExW(handle.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
      subkeys.push_back(core::Narrow(name));
    }
    for (const std::string& subkey : subkeys) PrintKey(key + "\\" + subkey);
  }

  std::string distribution_;
  std::string pictures_unix_;
  std::string pictures_;
  std::unique_ptr<Process> setup_;
  HWND window_ = nullptr;
  int pictures_taken_ = 0;
};

}  // namespace
}  // namespace e2e

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::cerr << "usage: demo_walkthrough DISTRIBUTION PICTURES\n";
    return 2;
  }
  try {
    e2e::Walkthrough walkthrough(e2e::WindowsPathFromUnix(core::Narrow(argv[1])),
                                 core::Narrow(argv[2]));
    walkthrough.Run();
    return 0;
  } catch (const std::exception& error) {
    std::cout << std::flush;
    std::cerr << "demo_walkthrough: " << error.what() << "\n";
    return 1;
  }
}
