// A program started by a test: its exit is awaited with a deadline, and it is
// killed when the test ends while it still runs.
#pragma once

#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common.h"
#include "core/win32_handles.h"

namespace e2e {

struct StartOptions {
  std::vector<std::string> arguments;  // quoted as the C runtime splits them
  std::string working_folder;          // empty: the driver's current folder
  // Variables set (added or replaced) in the environment that the program
  // otherwise inherits from the driver.
  std::map<std::string, std::string> environment;
  // A primary token the program runs with (CreateProcessAsUserW), not owned;
  // null: the driver's own.
  HANDLE token = nullptr;
};

class Process {
 public:
  // Starts `program` (a Windows path) with CreateProcessW, or CreateProcessAsUserW
  // with options.token. Throws DriverError.
  static Process Start(const std::string& program, const StartOptions& options = {});
  // Starts a whole command line as Windows starts a registered one (the list of
  // installed programs its UninstallString): CreateProcessW without a program
  // name, so the quotes of the line decide what runs. Throws DriverError.
  static Process StartCommandLine(const std::string& command_line,
                                  const std::string& working_folder);
  // Takes over a process that another call started (ShellExecuteExW's handle).
  static Process Adopt(core::TUniqueHandle process);

  Process(Process&&) = default;
  Process& operator=(Process&&) = default;
  ~Process();  // kills the process if it still runs

  DWORD Id() const { return id_; }
  HANDLE Handle() const { return process_.get(); }
  bool Running() const;
  // The exit code, or nothing when the process still runs after `timeout`.
  std::optional<DWORD> WaitForExit(Milliseconds timeout) const;
  // Ends the process (exit code 1) and waits until it is gone.
  void Kill();

 private:
  Process(core::TUniqueHandle process, DWORD id) : process_(std::move(process)), id_(id) {}
  core::TUniqueHandle process_;
  DWORD id_ = 0;
};

// Holds a thread of another process still while it lives (the thread of a
// window, so a test can look at it or put input in its queue at a moment of
// its own choosing); it goes on when this ends. The hold has taken effect
// when the constructor returns. Throws DriverError.
class ThreadPause {
 public:
  explicit ThreadPause(DWORD thread_id);
  ~ThreadPause();
  ThreadPause(const ThreadPause&) = delete;
  ThreadPause& operator=(const ThreadPause&) = delete;

 private:
  core::TUniqueHandle thread_;
};

// One argument quoted for CommandLineToArgvW and the C runtime.
std::wstring QuoteArgument(const std::wstring& argument);

}  // namespace e2e
