// What setuparc leaves behind when SIGINT or SIGTERM ends it: nothing. A
// file holding a password and a half-written release are registered while
// they exist; the handler stops the program setuparc is running, removes
// them and lets the signal end the process as it would have.
#pragma once

#include <string>

namespace setuparc {

enum class TRemoval { File, FlatFolder };

// Registers path for the object's life. A FlatFolder is removed with the
// files directly in it (dist writes no subfolders). Installs the handlers on
// first use, except for a signal that was ignored when setuparc started.
// Throws std::runtime_error when the path is too long or every slot is taken.
class TRemovedOnSignal {
 public:
  TRemovedOnSignal(const std::string& path, TRemoval removal);
  ~TRemovedOnSignal();
  TRemovedOnSignal(const TRemovedOnSignal&) = delete;
  TRemovedOnSignal& operator=(const TRemovedOnSignal&) = delete;

 private:
  int slot_;
};

// The program RunProgram waits for, stopped and awaited by the handler so
// it writes nothing after the removal. process: a pid_t on POSIX, a process
// HANDLE on Windows; cleared when the object goes.
class TChildStoppedOnSignal {
 public:
#ifdef _WIN32
  explicit TChildStoppedOnSignal(void* process);
#else
  explicit TChildStoppedOnSignal(int pid);
#endif
  ~TChildStoppedOnSignal();
  TChildStoppedOnSignal(const TChildStoppedOnSignal&) = delete;
  TChildStoppedOnSignal& operator=(const TChildStoppedOnSignal&) = delete;
};

}  // namespace setuparc
