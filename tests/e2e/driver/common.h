// What every part of the driver shares: UTF-8 text at the interface, errors
// as exceptions that name the failing call, and polling with a deadline.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>

namespace e2e {

using Milliseconds = std::chrono::milliseconds;

// A driver step that could not be done; the message names the step and, for a
// failed Win32 call, the system's error text.
class DriverError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws DriverError for `what` with the text of GetLastError() (or of `code`).
[[noreturn]] void ThrowLastError(const std::string& what);
[[noreturn]] void ThrowWin32Error(const std::string& what, DWORD code);

// The Windows form of a path on the Linux side (Wine shows the root as Z:),
// for paths that CMake hands to the tests: "/a/b" -> "Z:\a\b".
std::string WindowsPathFromUnix(const std::string& unix_path);

// Calls `done` every `poll` until it is true or `timeout` has passed; returns
// its last answer. Window messages of the calling thread are not pumped: the
// driver owns no windows.
bool WaitUntil(const std::function<bool()>& done, Milliseconds timeout,
               Milliseconds poll = Milliseconds(50));

// The value of an environment variable, empty when unset.
std::string GetEnv(const std::string& name);

}  // namespace e2e
