// The failures the shell routines report to their caller.
#pragma once

#include "platform/errors.h"

namespace setup::shell {

// A shell, COM or registry call of a shell routine that failed where the
// caller must know.
class EShellError : public platform::EPlatformError {
 public:
  using platform::EPlatformError::EPlatformError;
};

}  // namespace setup::shell
