/*
 * Flattens registry trees into maps by recursive enumeration, and moves a tree out of the way for
 * the lifetime of a KeyTreeAside. The constructor notes once whether the key exists, and the
 * destructor relies on that answer to decide between restoring and only deleting. Both directions
 * of the move go through CopyTree, which merges into its target, so the target is deleted before
 * each copy. There is one aside key for all instances, so two of them must not hold trees at the
 * same time.
 */
#include "registry_tree.h"

#include <vector>

#include "common.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "driver/registry.h"

namespace shell_test {
namespace {

constexpr char kAsideKey[] = "Software\\ZemridShellTests\\Aside";

// Six bytes holding L"ab" and a terminator become three characters, lose the last one and give
// "REG_SZ:ab". Only one terminator is dropped, so a second one stays visible to the test. Other
// types show their number alone, so a change in their data goes unnoticed.
std::string ValueText(DWORD type, const std::vector<BYTE>& data) {
  if (type != REG_SZ) return "type " + std::to_string(type);
  std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
  // A stored terminator is not part of the value; anything else is.
  if (!text.empty() && text.back() == L'\0') text.pop_back();
  return "REG_SZ:" + core::Narrow(text);
}

void ReadKey(HKEY key, const std::string& path, std::map<std::string, std::string>& tree) {
  tree[path] = "(key)";
  for (DWORD index = 0;; ++index) {
    // Value names can have up to 16383 characters, and the terminator takes the last place.
    wchar_t name[16384];
    DWORD name_length = 16384;
    DWORD type = 0;
    // The first call passes no data buffer and only learns the size; the second fetches the bytes.
    DWORD size = 0;
    LONG result = RegEnumValueW(key, index, name, &name_length, nullptr, &type, nullptr, &size);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) e2e::ThrowWin32Error("RegEnumValueW " + path, result);
    std::vector<BYTE> data(size);
    // The first call replaced this with the length of the name found, which leaves out the
    // terminator; passed on as it is, the buffer would count as too small.
    name_length = 16384;
    result = RegEnumValueW(key, index, name, &name_length, nullptr, &type, data.data(), &size);
    if (result != ERROR_SUCCESS) e2e::ThrowWin32Error("RegEnumValueW " + path, result);
    data.resize(size);
    // A key's default value has an empty name.
    const std::string value_name = name_length == 0 ? "@" : core::Narrow(name);
    tree[path + "\\" + value_name] = ValueText(type, data);
  }
  for (DWORD index = 0;; ++index) {
    // Key names are limited to 255 characters, plus the terminator.
    wchar_t name[256];
    DWORD name_length = 256;
    const LONG result =
        RegEnumKeyExW(key, index, name, &name_length, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result != ERROR_SUCCESS) e2e::ThrowWin32Error("RegEnumKeyExW " + path, result);
    core::TUniqueKey sub;
    const LONG opened = RegOpenKeyExW(key, name, 0, KEY_READ, sub.receive());
    if (opened != ERROR_SUCCESS) e2e::ThrowWin32Error("RegOpenKeyExW " + path, opened);
    ReadKey(sub.get(), path + "\\" + core::Narrow(name), tree);
  }
}

void CopyTree(HKEY from_root, const std::string& from, HKEY to_root, const std::string& to) {
  core::TUniqueKey source;
  LONG result = RegOpenKeyExW(from_root, core::Widen(from).c_str(), 0, KEY_READ, source.receive());
  if (result != ERROR_SUCCESS) e2e::ThrowWin32Error("RegOpenKeyExW " + from, result);
  core::TUniqueKey target;
  result = RegCreateKeyExW(to_root, core::Widen(to).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                           target.receive(), nullptr);
  if (result != ERROR_SUCCESS) e2e::ThrowWin32Error("RegCreateKeyExW " + to, result);
  // With no subkey named, the values and subkeys of the source itself are copied. What the target
  // already holds is not cleared.
  result = RegCopyTreeW(source.get(), nullptr, target.get());
  if (result != ERROR_SUCCESS) e2e::ThrowWin32Error("RegCopyTreeW " + from, result);
}

}  // namespace

// Any failure to open counts as absent, a denied access too.
bool KeyExists(HKEY root, const std::string& key) {
  core::TUniqueKey handle;
  return RegOpenKeyExW(root, core::Widen(key).c_str(), 0, KEY_QUERY_VALUE, handle.receive()) ==
         ERROR_SUCCESS;
}

std::map<std::string, std::string> ReadTree(HKEY root, const std::string& key) {
  std::map<std::string, std::string> tree;
  core::TUniqueKey handle;
  const LONG result = RegOpenKeyExW(root, core::Widen(key).c_str(), 0, KEY_READ, handle.receive());
  // Only a missing key gives the empty map; other failures throw.
  if (result == ERROR_FILE_NOT_FOUND) return tree;
  if (result != ERROR_SUCCESS) e2e::ThrowWin32Error("RegOpenKeyExW " + key, result);
  ReadKey(handle.get(), key, tree);
  return tree;
}

KeyTreeAside::KeyTreeAside(HKEY root, const std::string& key)
    : root_(root), key_(key), existed_(KeyExists(root, key)) {
  if (!existed_) return;
  // A run that was cut short may have left a copy here, which would mix with this one. The
  // original is deleted last, so it is still whole if the copying throws.
  e2e::DeleteRegistryTree(HKEY_CURRENT_USER, kAsideKey);
  CopyTree(root, key, HKEY_CURRENT_USER, kAsideKey);
  e2e::DeleteRegistryTree(root, key);
}

KeyTreeAside::~KeyTreeAside() {
  try {
    // What the test left goes first, or it would survive among the restored values. The aside copy
    // is deleted only after it has been copied back.
    e2e::DeleteRegistryTree(root_, key_);
    if (!existed_) return;
    CopyTree(HKEY_CURRENT_USER, kAsideKey, root_, key_);
    e2e::DeleteRegistryTree(HKEY_CURRENT_USER, kAsideKey);
  } catch (const e2e::DriverError&) {
    // The next test's set-up sets what it needs; the prefix is thrown away.
  }
}

}  // namespace shell_test
