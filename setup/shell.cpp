/*
 * Wraps the Windows shell calls behind UTF-8 strings: text is widened on the way in and narrowed
 * on the way out. Opening a target goes to the desktop shell first, with a direct call as the
 * other way. The folder dialog hands its start folder to a callback, which applies it once the
 * dialog exists.
 */
#include "shell.h"

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "desktop_shell_open.h"
#include "file_system.h"
#include "shell_open_choice.h"
#include "utf8.h"
#include "win32_handles.h"

namespace setup {
namespace {

constexpr wchar_t kDialogCaption[] = L"Select Directory";

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    SetWindowTextW(dialog, kDialogCaption);
    const auto* start = reinterpret_cast<const std::wstring*>(data);
    // TRUE says that the last argument is a path and not an item list.
    SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start->c_str()));
  }
  return 0;
}

std::wstring CurrentFolder() {
  std::vector<wchar_t> buffer(GetCurrentDirectoryW(0, nullptr) + 1, L'\0');
  GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  return buffer.data();
}

}  // namespace

void ShellOpen(const std::string& target) {
  OpenThroughDesktopShellOrDirectly([&target] { return OpenThroughDesktopShell(target); },
                                    [&target] {
                                      ShellExecuteW(nullptr, L"open", backup::Widen(target).c_str(),
                                                    nullptr, nullptr, SW_SHOWNORMAL);
                                    });
}

std::optional<std::string> SelectDirectory(HWND owner, const std::string& start) {
  const std::wstring start_folder =
      backup::DirectoryExists(start) ? backup::Widen(start) : CurrentFolder();
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON;
  info.lpfn = &BrowseCallback;
  // The callback gets this address, so start_folder must live until SHBrowseForFolderW returns, as
  // a local of this function does.
  info.lParam = reinterpret_cast<LPARAM>(&start_folder);
  TCoTaskMem<ITEMIDLIST> chosen(SHBrowseForFolderW(&info));
  // No item list means that the user cancelled; otherwise TCoTaskMem frees the list on every
  // return.
  if (chosen.get() == nullptr) return std::nullopt;
  std::vector<wchar_t> path(MAX_PATH + 1, L'\0');
  if (!SHGetPathFromIDListW(chosen.get(), path.data())) return std::nullopt;
  return backup::Narrow(path.data());
}

void CreateFolder(const std::string& path) {
  CreateDirectoryW(backup::Widen(path).c_str(), nullptr);
}

std::string ProgramFolder() {
  std::vector<wchar_t> buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A cut-off path returns the buffer's full size, so only a smaller n is a complete path. The
    // buffer grows from 260 to 520, 1040 and so on until it fits.
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  std::wstring path(buffer.begin(), buffer.end());
  const std::size_t cut = path.find_last_of(L'\\');
  // A failed GetModuleFileNameW gives n = 0, hence an empty path without a backslash, and ends
  // here.
  if (cut == std::wstring::npos) return std::string();
  // "D:\setup.exe" keeps its root backslash: "D:\".
  const bool drive_root = cut == 2 && path[1] == L':';
  return backup::Narrow(path.substr(0, drive_root ? cut + 1 : cut));
}

}  // namespace setup
