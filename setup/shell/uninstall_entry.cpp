#include "shell/uninstall_entry.h"

#include <windows.h>

#include "core/system_error.h"
#include "core/utf8.h"
#include "platform/registry.h"
#include "release/installation_layout.h"
#include "shell/shell_error.h"
#include "texts/texts.h"

namespace setup::shell {
namespace {

const std::string kUninstallKey =
    std::string("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") +
    release::kProductName;
constexpr REGSAM kProductView = KEY_WOW64_32KEY;

void Check(LONG result, const std::string& what) {
  if (result == ERROR_SUCCESS) return;
  throw EShellError("The registry key HKEY_LOCAL_MACHINE\\" + kUninstallKey +
                    " cannot be written (" + what +
                    "): " + core::SystemErrorText(static_cast<DWORD>(result)));
}

}  // namespace

void WriteUninstallEntry(const TUninstallEntry& entry) {
  core::TUniqueKey key;
  Check(RegCreateKeyExW(HKEY_LOCAL_MACHINE, core::Widen(kUninstallKey).c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_SET_VALUE | kProductView, nullptr,
                        key.receive(), nullptr),
        "opening it");
  const std::pair<const char*, std::string> strings[] = {
      {"DisplayName", texts::kProductName},
      {"DisplayVersion", texts::kProductVersion},
      {"DisplayIcon", entry.InstallLocation + "\\" + release::kProgramFileName},
      {"InstallLocation", entry.InstallLocation},
      {"UninstallString", "\"" + entry.Uninstaller + "\""},
      {"URLInfoAbout", entry.WebSiteUrl},
      {"Publisher", entry.Publisher},
      {"InstallDate", entry.InstallDate},
  };
  for (const auto& [name, text] : strings) {
    Check(platform::WriteStringValue(key.get(), name, text), name);
  }
  const std::pair<const char*, DWORD> numbers[] = {
      {"EstimatedSize", entry.EstimatedSizeKiB},
      {"NoModify", 1},
      {"NoRepair", 1},
  };
  for (const auto& [name, value] : numbers) {
    Check(platform::WriteDwordValue(key.get(), name, value), name);
  }
}

std::optional<std::string> ReadInstallLocation() {
  const core::TUniqueKey key =
      platform::OpenKeyForReading(HKEY_LOCAL_MACHINE, kUninstallKey, kProductView);
  const std::optional<platform::TStringValue> value =
      platform::ReadString(key.get(), "InstallLocation");
  if (!value || value->Text.empty()) return std::nullopt;
  return value->Text;
}

std::optional<std::string> ReadUninstaller() {
  const core::TUniqueKey key =
      platform::OpenKeyForReading(HKEY_LOCAL_MACHINE, kUninstallKey, kProductView);
  const std::optional<platform::TStringValue> value =
      platform::ReadString(key.get(), "UninstallString");
  if (!value) return std::nullopt;
  const std::string& text = value->Text;
  if (text.size() < 3 || text.front() != '"' || text.back() != '"' ||
      text.find('"', 1) != text.size() - 1) {
    return std::nullopt;
  }
  return text.substr(1, text.size() - 2);
}

std::string RemoveUninstallEntry() {
  const std::wstring path = core::Widen(kUninstallKey);
  LONG result = ERROR_SUCCESS;
  {
    core::TUniqueKey key;
    result = RegOpenKeyExW(
        HKEY_LOCAL_MACHINE, path.c_str(), 0,
        DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE | kProductView,
        key.receive());
    // The values go only with the key itself: an entry that cannot go whole
    // still names its uninstaller, which a new run then uses to finish.
    // Each subkey is deleted relative to this handle, so in this view.
    while (result == ERROR_SUCCESS) {
      wchar_t name[256];  // the longest key name, and its terminator
      DWORD size = ARRAYSIZE(name);
      if (RegEnumKeyExW(key.get(), 0, name, &size, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
      result = RegDeleteTreeW(key.get(), name);
    }
  }
  if (result == ERROR_SUCCESS) {
    result = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), kProductView, 0);
  }
  // Gone only when the registry says so: the entry must not outlive its
  // uninstaller.
  core::TUniqueKey left;
  const LONG open = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0,
                                  KEY_QUERY_VALUE | kProductView, left.receive());
  if (open == ERROR_FILE_NOT_FOUND) return std::string();
  if (open != ERROR_SUCCESS) return core::SystemErrorText(static_cast<DWORD>(open));
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
    return core::SystemErrorText(static_cast<DWORD>(result));
  }
  return "the key is still there";
}

std::string UninstallEntryKeyName() {
  // kaldir.exe is a 64-bit program, so Windows is too, and it keeps a 32-bit
  // program's HKLM\Software below WOW6432Node.
  return "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node" +
         kUninstallKey.substr(std::string("Software").size());
}

}  // namespace setup::shell
