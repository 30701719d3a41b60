// The failures of Win32 and COM calls the program reports, and the system's
// texts for their codes.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>

namespace setup::platform {

// A Win32 or COM call that failed where the caller must know. The
// installation takes its failure path for it.
class EPlatformError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The system's text for a Win32 error code (without the final line break), or
// "error <code>" when the system has none.
std::string SystemErrorText(DWORD code);

// The system's text for an HRESULT followed by its code, "<text> (0x80040112)",
// or "COM error 0x80040112" when the system has no text (Wine has none for
// most COM codes).
std::string ComErrorText(HRESULT result);

}  // namespace setup::platform
