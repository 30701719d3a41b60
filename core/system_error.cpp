/*
 * Asks Windows for the message of an error code, trims trailing white space and returns it as
 * UTF-8, with a numeric fallback for an empty result.
 */
#include "core/system_error.h"

#include <windows.h>

#include <cwctype>

#include "core/utf8.h"
#include "core/win32_handles.h"

namespace core {

std::string SystemErrorTextOrEmpty(unsigned long code) {
  TLocalMemory<wchar_t*> text;
  // The system allocates this buffer, and text frees it on every return path.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(text.receive()), 0, nullptr);
  if (length == 0 || !text) return std::string();
  std::wstring wide(text.get(), length);
  while (!wide.empty() && std::iswspace(wide.back())) wide.pop_back();
  return Narrow(wide);
}

std::string SystemErrorText(unsigned long code) {
  const std::string text = SystemErrorTextOrEmpty(code);
  return text.empty() ? "error " + std::to_string(code) : text;
}

}  // namespace core
