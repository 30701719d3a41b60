// Data the program carries in its own image (pictures, the uninstaller).
#pragma once

#include <windows.h>

#include <string_view>

namespace setup::platform {

// The bytes of the RCDATA resource `name` of the module `instance`; empty
// when it has none. They live as long as the module.
std::string_view ModuleResource(HINSTANCE instance, const wchar_t* name);

}  // namespace setup::platform
