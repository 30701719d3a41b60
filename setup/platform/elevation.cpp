#include "platform/elevation.h"

#include <windows.h>

#include "core/win32_handles.h"

namespace setup::platform {

bool ProcessIsElevated() {
  core::TUniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive())) return true;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  if (!GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size)) {
    return true;
  }
  return elevation.TokenIsElevated != 0;
}

}  // namespace setup::platform
