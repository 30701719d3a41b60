/*
 * Ties the document types in the table to the installed program through default values under
 * HKEY_CLASSES_ROOT, and takes them away again. Registration stops with an exception at the first
 * refused write, while removal carries on and gathers refusals in its result. Both build the open
 * command with the same function, and removal uses that command to tell whether a type still
 * belongs to this installation.
 */
#include "shell/document_types.h"

#include <windows.h>

#include "core/system_error.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "shell/shell_error.h"
#include "texts/texts.h"

namespace setup::shell {
namespace {

struct TDocumentType {
  const char* extension;
  const char* name;
  const char* description;
};

constexpr TDocumentType kDocumentTypes[] = {
    {".zmr", "zmr", texts::kTextDocumentType},
    {".fhr", "fhr", texts::kIndexDocumentType},
};

void WriteDefaultValue(const std::string& key_path, const std::string& value) {
  const auto refused = [&](LONG error) {
    return EShellError("The registry key HKEY_CLASSES_ROOT\\" + key_path +
                       " cannot be written: " + core::SystemErrorText(static_cast<DWORD>(error)));
  };
  core::TUniqueKey key;
  const LONG opened =
      RegCreateKeyExW(HKEY_CLASSES_ROOT, core::Widen(key_path).c_str(), 0, nullptr,
                      REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.receive(), nullptr);
  if (opened != ERROR_SUCCESS) throw refused(opened);
  const std::wstring data = core::Widen(value);
  // A null name addresses the key's default value. The size is in bytes and counts the terminating
  // null: "zmr" takes (3 + 1) * 2 = 8.
  const LONG written =
      RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  if (written != ERROR_SUCCESS) throw refused(written);
}

std::string CommandFor(const std::string& install_dir) {
  // UnregisterDocumentTypes compares the stored command with this text, so a changed format would
  // leave types registered in the old one behind.
  return "\"" + install_dir + "\\Zemrid1.Exe\" \"%1\"";
}

std::string DefaultValue(const std::string& key_path) {
  const core::TUniqueKey key = platform::OpenKeyForReading(HKEY_CLASSES_ROOT, key_path, 0);
  return platform::ReadStringValue(key.get(), "");
}

// Something already missing counts as removed, so removal can be repeated.
bool Removed(LONG result) { return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND; }

// The extension's default value goes while it names the type; its key goes
// when nothing else (another program's values or keys) is left in it.
bool ForgetExtension(const TDocumentType& type) {
  core::TUniqueKey key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, core::Widen(type.extension).c_str(), 0,
                    KEY_READ | KEY_SET_VALUE, key.receive()) != ERROR_SUCCESS) {
    return true;
  }
  // The extension now names another type, so leaving it alone is a success and not a refusal.
  if (platform::ReadStringValue(key.get(), "") != type.name) return true;
  // Deleted before the count below, which would otherwise include this value and keep the key.
  if (!Removed(RegDeleteValueW(key.get(), nullptr))) return false;
  DWORD subkeys = 0;
  DWORD values = 0;
  // If the counts cannot be read, the key stays, as it does when something is left in it.
  if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                       nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
      subkeys != 0 || values != 0) {
    return true;
  }
  // Windows removes a deleted key only when its last handle is closed, so this one is released
  // first.
  key.reset();
  return Removed(RegDeleteKeyW(HKEY_CLASSES_ROOT, core::Widen(type.extension).c_str()));
}

}  // namespace

bool UnregisterDocumentTypes(const std::string& install_dir) {
  bool all_removed = true;
  for (const TDocumentType& type : kDocumentTypes) {
    const std::string name = type.name;
    if (!platform::SameName(DefaultValue(name + "\\Shell\\Default_Action\\command"),
                            CommandFor(install_dir))) {
      continue;
    }
    // The call stands left of &&, so it runs even after an earlier refusal; the other order would
    // skip it.
    all_removed = ForgetExtension(type) && all_removed;
    all_removed =
        Removed(RegDeleteTreeW(HKEY_CLASSES_ROOT, core::Widen(name).c_str())) && all_removed;
  }
  return all_removed;
}

void RegisterDocumentTypes(const std::string& install_dir) {
  const std::string icon = install_dir + "\\zemrid1.exe,0";
  const std::string command = CommandFor(install_dir);
  for (const TDocumentType& type : kDocumentTypes) {
    const std::string name = type.name;
    WriteDefaultValue(type.extension, name);
    WriteDefaultValue(name, type.description);
    WriteDefaultValue(name + "\\DefaultIcon", icon);
    WriteDefaultValue(name + "\\Shell", "Default_Action");
    WriteDefaultValue(name + "\\Shell\\Default_Action", texts::kDocumentVerb);
    WriteDefaultValue(name + "\\Shell\\Default_Action\\command", command);
  }
}

}  // namespace setup::shell
