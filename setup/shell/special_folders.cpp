#include "shell/special_folders.h"

#include <windows.h>
#include <shlobj.h>

#include <optional>

#include "core/utf8.h"
#include "core/win32_handles.h"
#include "platform/registry.h"

namespace setup::shell {
namespace {

constexpr wchar_t kShellFoldersKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The path of a special folder; nothing when the shell does not give its
// location. A location without a file-system path gives an empty path.
std::optional<std::wstring> SpecialFolderPath(int folder_id) {
  LPITEMIDLIST location = nullptr;
  const HRESULT result = SHGetSpecialFolderLocation(nullptr, folder_id, &location);
  const core::TCoTaskMem<ITEMIDLIST> owned(location);
  if (FAILED(result) || location == nullptr) return std::nullopt;
  wchar_t path[MAX_PATH] = {};
  SHGetPathFromIDListW(location, path);
  return std::wstring(path);
}

}  // namespace

std::string GetProgramsFolder() {
  if (const std::optional<std::wstring> path = SpecialFolderPath(CSIDL_PROGRAMS)) {
    return core::Narrow(*path);
  }
  core::TUniqueKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kShellFoldersKey, 0, KEY_QUERY_VALUE, key.receive()) !=
      ERROR_SUCCESS) {
    return std::string();
  }
  return platform::ReadStringValue(key.get(), "Programs");
}

bool CreateSpecialSubfolder(const std::string& name, int folder_id) {
  const std::optional<std::wstring> parent = SpecialFolderPath(folder_id);
  if (!parent) return false;
  const std::wstring path = *parent + L"\\" + core::Widen(name);
  // CreateDirectoryW leaves the last-error value alone when it succeeds.
  SetLastError(ERROR_SUCCESS);
  CreateDirectoryW(path.c_str(), nullptr);
  const DWORD error = GetLastError();
  return error == ERROR_SUCCESS || error == ERROR_ALREADY_EXISTS;
}

std::string GetCommonAppDataFolder() {
  core::TCoTaskMem<wchar_t> path;
  const HRESULT result =
      SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DONT_VERIFY, nullptr, path.receive());
  if (FAILED(result) || path.get() == nullptr) return std::string();
  return core::Narrow(path.get());
}

}  // namespace setup::shell
