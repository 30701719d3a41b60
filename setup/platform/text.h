// UTF-8 and UTF-16 at the Win32 boundary: the program's strings are UTF-8,
// the W functions take UTF-16. Ill-formed input becomes U+FFFD.
#pragma once

#include <string>

namespace setup::platform {

std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

}  // namespace setup::platform
