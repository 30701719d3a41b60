#include "shell/document_types.h"

#include <windows.h>

#include "core/system_error.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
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
  const LONG written =
      RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  if (written != ERROR_SUCCESS) throw refused(written);
}

}  // namespace

void RegisterDocumentTypes(const std::string& install_dir) {
  const std::string icon = install_dir + "\\zemrid1.exe,0";
  const std::string command = "\"" + install_dir + "\\Zemrid1.Exe\" \"%1\"";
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
