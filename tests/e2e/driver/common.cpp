/*
 * Turns Win32 error codes into DriverError and holds the small helpers for paths, polling and
 * environment values.
 */
#include "common.h"

#include <thread>

#include "core/system_error.h"
#include "core/utf8.h"

namespace e2e {

void ThrowWin32Error(const std::string& what, DWORD code) {
  std::string message = what + ": error " + std::to_string(code);
  const std::string text = core::SystemErrorTextOrEmpty(code);
  if (!text.empty()) message += " (" + text + ")";
  throw DriverError(message);
}

void ThrowLastError(const std::string& what) { ThrowWin32Error(what, GetLastError()); }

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
    // A last try at the deadline catches a condition that came true during the final sleep; even a
    // zero timeout asks twice.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(poll);
  }
}

std::string GetEnv(const std::string& name) {
  const std::wstring wide_name = core::Widen(name);
  // The sizing call counts the terminator and the filling call does not: "abc" gives 4, then 3, so
  // the resize below drops the trailing null.
  DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (size == 0) return std::string();
  std::wstring value(size, L'\0');
  size = GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
  value.resize(size);
  return core::Narrow(value);
}

}  // namespace e2e
