#include "platform/errors.h"

#include <cstdio>

#include "core/system_error.h"

namespace setup::platform {

std::string ComErrorText(HRESULT result) {
  char code[32];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  const std::string text = core::SystemErrorTextOrEmpty(static_cast<DWORD>(result));
  return text.empty() ? std::string("COM error ") + code : text + " (" + code + ")";
}

}  // namespace setup::platform
