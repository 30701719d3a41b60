/*
 * Shows the system's folder dialog and turns the chosen item into a UTF-8 path. SelectDirectory
 * settles the start folder first, and BrowseCallback selects it once the dialog exists.
 */
#include "ui/folder_dialog.h"

#include <shlobj.h>

#include <vector>

#include "core/utf8.h"
#include "core/win32_handles.h"
#include "platform/files.h"
#include "texts/texts.h"

namespace setup::ui {
namespace {

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    SetWindowTextW(dialog, core::Widen(texts::kFolderDialogCaption).c_str());
    const auto* start = reinterpret_cast<const std::wstring*>(data);
    // TRUE says that the parameter is a path string and not an item list.
    SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(start->c_str()));
  }
  return 0;
}

std::wstring CurrentFolder() {
  // The first call returns the length needed; the zero-filled buffer yields an empty string if the
  // folder cannot be read.
  std::vector<wchar_t> buffer(GetCurrentDirectoryW(0, nullptr) + 1, L'\0');
  GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
  return buffer.data();
}

}  // namespace

std::optional<std::string> SelectDirectory(HWND owner, const std::string& start) {
  const std::wstring start_folder =
      platform::FolderExists(start) ? core::Widen(start) : CurrentFolder();
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NONEWFOLDERBUTTON;
  info.lpfn = &BrowseCallback;
  // Only the address is passed, so start_folder must live until the modal call returns.
  info.lParam = reinterpret_cast<LPARAM>(&start_folder);
  core::TCoTaskMem<ITEMIDLIST> chosen(SHBrowseForFolderW(&info));
  if (chosen.get() == nullptr) return std::nullopt;
  std::vector<wchar_t> path(MAX_PATH + 1, L'\0');
  // Fails for an item that has no file system path, which counts as cancelled.
  if (!SHGetPathFromIDListW(chosen.get(), path.data())) return std::nullopt;
  return core::Narrow(path.data());
}

}  // namespace setup::ui
