// The failures of Win32 and COM calls the program reports, and the system's
// texts for COM codes (core/system_error.h has those of Win32 codes).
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

// The system's text for an HRESULT followed by its code, "<text> (0x80040112)",
// or "COM error 0x80040112" when the system has no text (Wine has none for
// most COM codes).
std::string ComErrorText(HRESULT result);

}  // namespace setup::platform
