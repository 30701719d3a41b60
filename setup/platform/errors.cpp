#include "platform/errors.h"

#include <cstdio>
#include <cwctype>
#include <iterator>

#include "platform/text.h"

namespace setup::platform {
namespace {

std::string MessageText(DWORD code) {
  wchar_t buffer[512] = {};
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                     buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  std::wstring text(buffer, length);
  while (!text.empty() && std::iswspace(text.back())) text.pop_back();
  return Narrow(text);
}

}  // namespace

std::string SystemErrorText(DWORD code) {
  const std::string text = MessageText(code);
  return text.empty() ? "error " + std::to_string(code) : text;
}

std::string ComErrorText(HRESULT result) {
  char code[32];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  const std::string text = MessageText(static_cast<DWORD>(result));
  return text.empty() ? std::string("COM error ") + code : text + " (" + code + ")";
}

}  // namespace setup::platform
