#include "platform/registry.h"

#include <vector>

#include "core/utf8.h"

namespace setup::platform {

core::TUniqueKey OpenOrCreateKey(HKEY root, const std::string& path, REGSAM view) {
  core::TUniqueKey key;
  if (RegCreateKeyExW(root, core::Widen(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS | view, nullptr, key.receive(), nullptr) != ERROR_SUCCESS) {
    key.reset();
  }
  return key;
}

core::TUniqueKey OpenKeyForReading(HKEY root, const std::string& path, REGSAM view) {
  core::TUniqueKey key;
  if (RegOpenKeyExW(root, core::Widen(path).c_str(), 0, KEY_READ | view, key.receive()) !=
      ERROR_SUCCESS) {
    key.reset();
  }
  return key;
}

std::optional<TStringValue> ReadString(HKEY key, const std::string& name) {
  if (key == nullptr) return std::nullopt;
  const std::wstring value_name = core::Widen(name);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return std::nullopt;
  }
  // One more character than stored: a value saved without its terminator still ends.
  std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
  DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
  if (RegQueryValueExW(key, value_name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(buffer.data()), &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return std::nullopt;
  }
  return TStringValue{core::Narrow(std::wstring(buffer.data())), type == REG_EXPAND_SZ};
}

std::string ReadStringValue(HKEY key, const std::string& name) {
  const std::optional<TStringValue> value = ReadString(key, name);
  return value ? value->Text : std::string();
}

LONG WriteStringValue(HKEY key, const std::string& name, const std::string& text) {
  const std::wstring data = core::Widen(text);
  return RegSetValueExW(key, core::Widen(name).c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

LONG WriteDwordValue(HKEY key, const std::string& name, DWORD value) {
  return RegSetValueExW(key, core::Widen(name).c_str(), 0, REG_DWORD,
                        reinterpret_cast<const BYTE*>(&value), sizeof value);
}

}  // namespace setup::platform
