// Registry values of the test prefix, set before the program under test starts
// and read after it ends.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace e2e {

// Creates the key when needed. `name` empty means the key's default value.
// Throw DriverError.
void SetRegistryString(HKEY root, const std::string& key, const std::string& name,
                       const std::string& value);
void SetRegistryDword(HKEY root, const std::string& key, const std::string& name, DWORD value);
// No error when the value or the key does not exist.
void DeleteRegistryValue(HKEY root, const std::string& key, const std::string& name);
// Deletes a key with everything below it; no error when it does not exist.
void DeleteRegistryTree(HKEY root, const std::string& key);

// A REG_SZ or REG_EXPAND_SZ value (not expanded), nothing when missing.
std::optional<std::string> ReadRegistryString(HKEY root, const std::string& key,
                                              const std::string& name);
std::optional<DWORD> ReadRegistryDword(HKEY root, const std::string& key, const std::string& name);
// A REG_MULTI_SZ value's strings, empty ones included; nothing when missing.
std::optional<std::vector<std::string>> ReadRegistryStrings(HKEY root, const std::string& key,
                                                            const std::string& name);

// The files Windows deletes or renames when it next starts, as MoveFileExW
// queued them: the source paths of PendingFileRenameOperations without their
// "\??\" prefix (a deletion has an empty target; renames are listed too).
std::vector<std::string> PendingRestartOperations();

}  // namespace e2e
