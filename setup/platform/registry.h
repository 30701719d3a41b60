// Registry access for the program: string values read safely.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "core/win32_handles.h"

namespace setup::platform {

// `view` selects the registry view on 64-bit Windows: KEY_WOW64_32KEY for
// what a 32-bit program sees, 0 for this program's own.

// Opens root\path with full access, creating the key when it is missing.
// Empty when neither works.
core::TUniqueKey OpenOrCreateKey(HKEY root, const std::string& path, REGSAM view);

// Opens root\path for reading; empty when it cannot be opened.
core::TUniqueKey OpenKeyForReading(HKEY root, const std::string& path, REGSAM view);

struct TStringValue {
  std::string Text;
  bool Expandable = false;  // REG_EXPAND_SZ: environment variables to expand
};

// A string value (REG_SZ or REG_EXPAND_SZ, not expanded); nothing when the key
// is empty, the value is missing, or it is not a string. `name` empty reads
// the key's default value.
std::optional<TStringValue> ReadString(HKEY key, const std::string& name);

// The text of ReadString; empty when there is none.
std::string ReadStringValue(HKEY key, const std::string& name);

// Write a value; the result is the registry's error code (ERROR_SUCCESS).
LONG WriteStringValue(HKEY key, const std::string& name, const std::string& text);
LONG WriteDwordValue(HKEY key, const std::string& name, DWORD value);

}  // namespace setup::platform
