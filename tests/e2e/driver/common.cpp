#include "common.h"

#include <thread>

#include "handles.h"
#include "utf8.h"

namespace e2e {

void ThrowWin32Error(const std::string& what, DWORD code) {
  LocalMemory<wchar_t*> text;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(text.Receive()), 0, nullptr);
  std::string message = what + ": error " + std::to_string(code);
  if (length != 0 && text.Get() != nullptr) {
    std::wstring system_text(text.Get(), length);
    while (!system_text.empty() && (system_text.back() == L'\n' || system_text.back() == L'\r')) {
      system_text.pop_back();
    }
    message += " (" + Narrow(system_text) + ")";
  }
  throw DriverError(message);
}

void ThrowLastError(const std::string& what) { ThrowWin32Error(what, GetLastError()); }

std::wstring Widen(const std::string& utf8) { return backup::Widen(utf8); }
std::string Narrow(const std::wstring& utf16) { return backup::Narrow(utf16); }

std::string WindowsPathFromUnix(const std::string& unix_path) {
  if (unix_path.empty() || unix_path[0] != '/') return unix_path;  // already a Windows path
  std::string path = "Z:" + unix_path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

bool WaitUntil(const std::function<bool()>& done, Milliseconds timeout, Milliseconds poll) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(poll);
  }
}

std::string GetEnv(const std::string& name) {
  const std::wstring wide_name = Widen(name);
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::string();
  std::wstring value(size, L'\0');
  size = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(size);
  return Narrow(value);
}

}  // namespace e2e
