// The failures the shell routines report to their caller, and the system's
// texts for Win32 and COM error codes.
#pragma once

#include <windows.h>

#include <string>

#include "exceptions.h"

namespace setup {

// A shell, COM or registry call that failed where the caller must know: the
// installation sequence catches the backup::Exception family and takes its
// failure path.
class EShellError : public backup::Exception {
 public:
  using backup::Exception::Exception;
};

// The system's text for a Win32 error code (without the final line break), or
// "error <code>" when the system has none.
std::string SystemErrorText(DWORD code);

// The system's text for an HRESULT followed by its code, "<text> (0x80040112)",
// or "COM error 0x80040112" when the system has no text (Wine has none for
// most COM codes).
std::string ComErrorText(HRESULT result);

}  // namespace setup
