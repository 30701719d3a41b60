// The system's words for an error code: the one caller of FormatMessageW.
#pragma once

#ifndef _WIN32
#error "core/system_error.h is for Windows only"
#endif

#include <string>

namespace core {

// The system's text for a Win32 error code (or an HRESULT), without the final
// line break; empty when the system has none (Wine has none for most COM codes).
std::string SystemErrorTextOrEmpty(unsigned long code);

// The same, or "error <code>" when the system has none.
std::string SystemErrorText(unsigned long code);

}  // namespace core
