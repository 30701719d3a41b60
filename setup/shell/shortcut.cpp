#include "shell/shortcut.h"

#include <windows.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "core/utf8.h"
#include "core/win32_handles.h"
#include "platform/registry.h"
#include "shell/shell_error.h"

namespace setup::shell {
namespace {

constexpr char kExplorerKey[] = "Software\\MicroSoft\\Windows\\CurrentVersion\\Explorer";
constexpr char kGrpConvKey[] = "Software\\MicroSoft\\Windows\\CurrentVersion\\GrpConv";
constexpr char kShellFolders[] = "Shell Folders";
constexpr char kMapGroups[] = "MapGroups";

struct TLocationValue {
  const char* key;
  const char* subkey;
  const char* name;
};

// Where the folder of a shell location is kept; nothing for slFolder.
std::optional<TLocationValue> LocationValue(ShortcutLocation location) {
  switch (location) {
    case slDesktop:
      return TLocationValue{kExplorerKey, kShellFolders, "Desktop"};
    case slQuickLaunch:
      return TLocationValue{kGrpConvKey, kMapGroups, "Quick Launch"};
    case slSendTo:
      return TLocationValue{kExplorerKey, kShellFolders, "SendTo"};
    case slStartMenu:
      return TLocationValue{kExplorerKey, kShellFolders, "Start Menu"};
    case slFolder:
      break;
  }
  return std::nullopt;
}

// A string value of a subkey; empty when the subkey or the value is missing.
std::string ReadSubkeyString(HKEY key, const char* subkey, const char* name) {
  if (key == nullptr) return std::string();
  core::TUniqueKey sub;
  if (RegOpenKeyExW(key, core::Widen(subkey).c_str(), 0, KEY_QUERY_VALUE, sub.receive()) !=
      ERROR_SUCCESS) {
    return std::string();
  }
  return platform::ReadStringValue(sub.get(), name);
}

// The folder of a location. The key is opened (and created when missing) for
// every location, also for those where nothing is read from it.
std::string LocationFolder(ShortcutLocation location, const std::string& folder) {
  const core::TUniqueKey key = platform::OpenOrCreateKey(
      HKEY_CURRENT_USER, location == slQuickLaunch ? kGrpConvKey : kExplorerKey, 0);
  if (location == slFolder) return folder;
  const std::optional<TLocationValue> value = LocationValue(location);
  return value ? ReadSubkeyString(key.get(), value->subkey, value->name) : std::string();
}

// The text up to and including the last backslash or colon; empty without
// either. Both are ASCII, so a UTF-8 string is cut between characters.
std::string FolderPart(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// A path joined to a drive root ("D:\\" + "\\Zemrid1v2") holds a doubled
// backslash that the file system accepts but the shell cannot resolve: the
// shortcut would lose its target. Runs of backslashes become one, except the
// two that begin a network path.
std::string WithSingleBackslashes(const std::string& path) {
  std::string result;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 1 && path[i] == '\\' && result.back() == '\\') continue;
    result += path[i];
  }
  return result;
}

}  // namespace

std::string CreateShortcut(const std::string& target, ShortcutLocation location,
                           const std::string& link_name, const std::string& folder,
                           const std::string& work_dir, const std::string& arguments,
                           const std::string& description) {
  core::TComPtr<IShellLinkW> link;
  HRESULT result =
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                       IID_IShellLinkW, link.receive_void());
  core::TComPtr<IPersistFile> file;
  if (SUCCEEDED(result)) result = link->QueryInterface(IID_IPersistFile, file.receive_void());
  if (FAILED(result)) {
    throw EShellError("The shell link object cannot be created: " + platform::ComErrorText(result));
  }

  // What the shell-link calls return is not examined: a shortcut that cannot
  // be made is silently missing.
  link->SetPath(core::Widen(WithSingleBackslashes(target)).c_str());
  link->SetArguments(core::Widen(arguments).c_str());
  link->SetDescription(core::Widen(description).c_str());

  const std::string file_name = link_name + ".lnk";
  const std::string dir = LocationFolder(location, folder);
  if (dir.empty()) return std::string();
  const std::string path = !folder.empty() && location != slFolder
                               ? dir + "\\" + folder + "\\" + file_name
                               : dir + "\\" + file_name;

  link->SetWorkingDirectory(
      core::Widen(WithSingleBackslashes(work_dir.empty() ? FolderPart(target) : work_dir)).c_str());
  file->Save(core::Widen(path).c_str(), FALSE);
  return path;
}

std::string ShortcutFolder(ShortcutLocation location) {
  const std::optional<TLocationValue> value = LocationValue(location);
  if (!value) return std::string();
  const core::TUniqueKey key = platform::OpenKeyForReading(HKEY_CURRENT_USER, value->key, 0);
  return ReadSubkeyString(key.get(), value->subkey, value->name);
}

std::optional<TShortcutLinks> ReadShortcut(const std::string& path) {
  core::TComPtr<IShellLinkW> link;
  core::TComPtr<IPersistFile> file;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              link.receive_void())) ||
      FAILED(link->QueryInterface(IID_IPersistFile, file.receive_void())) ||
      FAILED(file->Load(core::Widen(path).c_str(), STGM_READ))) {
    return std::nullopt;
  }
  std::wstring target(32768, L'\0');
  std::wstring work_dir(32768, L'\0');
  if (FAILED(
          link->GetPath(target.data(), static_cast<int>(target.size()), nullptr, SLGP_RAWPATH))) {
    target[0] = L'\0';
  }
  if (FAILED(link->GetWorkingDirectory(work_dir.data(), static_cast<int>(work_dir.size())))) {
    work_dir[0] = L'\0';
  }
  return TShortcutLinks{core::Narrow(target.c_str()), core::Narrow(work_dir.c_str())};
}

}  // namespace setup::shell
