#include "registry.h"

#include <algorithm>
#include <initializer_list>

#include "common.h"
#include "core/utf8.h"
#include "core/win32_handles.h"

namespace e2e {

namespace {

core::TUniqueKey CreateKey(HKEY root, const std::string& key) {
  core::TUniqueKey handle;
  const LONG result = RegCreateKeyExW(root, core::Widen(key).c_str(), 0, nullptr, 0,
                                      KEY_READ | KEY_WRITE, nullptr, handle.receive(), nullptr);
  if (result != ERROR_SUCCESS) ThrowWin32Error("RegCreateKeyExW " + key, result);
  return handle;
}

core::TUniqueKey OpenKey(HKEY root, const std::string& key, REGSAM access) {
  core::TUniqueKey handle;
  if (RegOpenKeyExW(root, core::Widen(key).c_str(), 0, access, handle.receive()) != ERROR_SUCCESS) {
    handle.reset();
  }
  return handle;
}

}  // namespace

void SetRegistryString(HKEY root, const std::string& key, const std::string& name,
                       const std::string& value) {
  const core::TUniqueKey handle = CreateKey(root, key);
  const std::wstring wide = core::Widen(value);
  const LONG result = RegSetValueExW(handle.get(), core::Widen(name).c_str(), 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(wide.c_str()),
                                     static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  if (result != ERROR_SUCCESS) ThrowWin32Error("RegSetValueExW " + key + " " + name, result);
}

void SetRegistryDword(HKEY root, const std::string& key, const std::string& name, DWORD value) {
  const core::TUniqueKey handle = CreateKey(root, key);
  const LONG result = RegSetValueExW(handle.get(), core::Widen(name).c_str(), 0, REG_DWORD,
                                     reinterpret_cast<const BYTE*>(&value), sizeof(value));
  if (result != ERROR_SUCCESS) ThrowWin32Error("RegSetValueExW " + key + " " + name, result);
}

void DeleteRegistryValue(HKEY root, const std::string& key, const std::string& name) {
  const core::TUniqueKey handle = OpenKey(root, key, KEY_SET_VALUE);
  if (!handle) return;
  const LONG result = RegDeleteValueW(handle.get(), core::Widen(name).c_str());
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
    ThrowWin32Error("RegDeleteValueW " + key + " " + name, result);
  }
}

void DeleteRegistryTree(HKEY root, const std::string& key) {
  const LONG result = RegDeleteTreeW(root, core::Widen(key).c_str());
  if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
    ThrowWin32Error("RegDeleteTreeW " + key, result);
  }
}

namespace {

// A text value's UTF-16 as stored, terminators included, when it is of one of
// `types`; nothing when it is missing or of another type.
std::optional<std::wstring> ReadText(HKEY root, const std::string& key, const std::string& name,
                                     std::initializer_list<DWORD> types) {
  const core::TUniqueKey handle = OpenKey(root, key, KEY_QUERY_VALUE);
  if (!handle) return std::nullopt;
  const std::wstring wide_name = core::Widen(name);
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(handle.get(), wide_name.c_str(), nullptr, &type, nullptr, &size) !=
          ERROR_SUCCESS ||
      std::find(types.begin(), types.end(), type) == types.end()) {
    return std::nullopt;
  }
  // Room for terminators the stored value may lack.
  std::wstring value(size / sizeof(wchar_t) + 2, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegQueryValueExW(handle.get(), wide_name.c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(size / sizeof(wchar_t));
  return value;
}

}  // namespace

std::optional<std::string> ReadRegistryString(HKEY root, const std::string& key,
                                              const std::string& name) {
  std::optional<std::wstring> value = ReadText(root, key, name, {REG_SZ, REG_EXPAND_SZ});
  if (!value) return std::nullopt;
  value->resize(wcsnlen(value->c_str(), value->size()));
  return core::Narrow(*value);
}

std::optional<DWORD> ReadRegistryDword(HKEY root, const std::string& key, const std::string& name) {
  const core::TUniqueKey handle = OpenKey(root, key, KEY_QUERY_VALUE);
  if (!handle) return std::nullopt;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof(value);
  if (RegQueryValueExW(handle.get(), core::Widen(name).c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::vector<std::string>> ReadRegistryStrings(HKEY root, const std::string& key,
                                                            const std::string& name) {
  std::optional<std::wstring> value = ReadText(root, key, name, {REG_MULTI_SZ});
  if (!value) return std::nullopt;
  // The strings, each ended by a terminator, then the list's own terminator;
  // empty strings count (a deletion's target is one).
  std::vector<std::string> strings;
  std::size_t start = 0;
  while (start < value->size()) {
    const std::size_t end = std::min(value->find(L'\0', start), value->size());
    strings.push_back(core::Narrow(value->substr(start, end - start)));
    start = end + 1;
  }
  if (!strings.empty() && strings.back().empty()) strings.pop_back();
  return strings;
}

std::vector<std::string> PendingRestartOperations() {
  const std::optional<std::vector<std::string>> pairs =
      ReadRegistryStrings(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager",
                          "PendingFileRenameOperations");
  std::vector<std::string> sources;
  if (!pairs) return sources;
  for (std::size_t i = 0; i < pairs->size(); i += 2) {
    std::string source = (*pairs)[i];
    if (source.rfind("\\??\\", 0) == 0) source.erase(0, 4);
    if (!source.empty()) sources.push_back(source);
  }
  return sources;
}

}  // namespace e2e
