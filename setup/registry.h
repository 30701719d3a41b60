// Registry access for the program: string values read safely.
#pragma once

#include <windows.h>

#include <string>

#include "win32_handles.h"

namespace setup {

// Opens root\path with full access, creating the key when it is missing.
// Empty when neither works.
TUniqueKey OpenOrCreateKey(HKEY root, const std::string& path);

// A string value (REG_SZ or REG_EXPAND_SZ, as stored); empty when the key is
// empty, the value is missing, or it is not a string.
std::string ReadStringValue(HKEY key, const std::string& name);

}  // namespace setup
