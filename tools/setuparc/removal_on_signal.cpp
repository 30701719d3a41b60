#include "removal_on_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "core/utf8.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace setuparc {
namespace {

#ifdef _WIN32
using TPathChar = wchar_t;
#else
using TPathChar = char;
#endif

constexpr int kSlots = 8;
constexpr std::size_t kPathChars = 4096;

// Filled before it is marked used, so the handler never sees half a path.
struct TSlot {
  std::atomic<bool> used{false};
  TRemoval removal = TRemoval::File;
  TPathChar path[kPathChars] = {};
};

TSlot slots[kSlots];
std::mutex slots_mutex;
std::once_flag handlers_installed;

#ifdef _WIN32
std::atomic<HANDLE> running_child{nullptr};
#else
std::atomic<pid_t> running_child{0};
#endif

#ifdef _WIN32

void RemoveFlatFolder(const wchar_t* folder) {
  std::wstring pattern = std::wstring(folder) + L"\\*";
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileW((std::wstring(folder) + L"\\" + found.cFileName).c_str());
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder);
}

void StopChild() {
  const HANDLE child = running_child.load();
  if (child == nullptr) return;
  TerminateProcess(child, 1);
  WaitForSingleObject(child, 5000);
}

void RemoveFile(const wchar_t* path) { DeleteFileW(path); }

#else

// Only system calls from here on: the handler may have interrupted malloc or
// a lock anywhere in the process.
void RemoveFlatFolder(const char* folder) {
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char buffer[8192];
    for (;;) {
      const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n <= 0) break;
      long offset = 0;
      bool removed = false;
      while (offset < n) {
        // struct linux_dirent64: d_ino (8), d_off (8), d_reclen (2), d_type (1), d_name.
        unsigned short length = 0;
        std::memcpy(&length, buffer + offset + 16, sizeof length);
        const char* name = buffer + offset + 19;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
          removed = ::unlinkat(fd, name, 0) == 0 || removed;
        }
        if (length == 0) break;
        offset += length;
      }
      // Removing entries while reading may skip some: read from the start
      // again until a pass removes nothing.
      if (removed) ::lseek(fd, 0, SEEK_SET);
    }
    ::close(fd);
  }
  ::rmdir(folder);
}

void StopChild() {
  const pid_t child = running_child.load();
  if (child <= 0) return;
  ::kill(child, SIGTERM);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

void RemoveFile(const char* path) { ::unlink(path); }

#endif

extern "C" void OnSignal(int signal_number) {
  StopChild();
  for (TSlot& slot : slots) {
    if (!slot.used.load()) continue;
    if (slot.removal == TRemoval::FlatFolder) {
      RemoveFlatFolder(slot.path);
    } else {
      RemoveFile(slot.path);
    }
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void InstallHandlers() {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    // A signal ignored from the start (nohup, a background job) stays ignored.
    if (std::signal(signal_number, OnSignal) == SIG_IGN) std::signal(signal_number, SIG_IGN);
  }
}

}  // namespace

TRemovedOnSignal::TRemovedOnSignal(const std::string& path, TRemoval removal) : slot_(-1) {
  std::call_once(handlers_installed, InstallHandlers);
#ifdef _WIN32
  const std::wstring native = core::Widen(path);
#else
  const std::string& native = path;
#endif
  if (native.size() >= kPathChars) {
    throw std::runtime_error("\"" + path + "\": too long a path to be removed on interruption");
  }
  const std::lock_guard<std::mutex> lock(slots_mutex);
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].used.load()) continue;
    slots[i].removal = removal;
    std::memset(slots[i].path, 0, sizeof slots[i].path);
    std::memcpy(slots[i].path, native.c_str(), native.size() * sizeof(TPathChar));
    slots[i].used.store(true);
    slot_ = i;
    return;
  }
  throw std::runtime_error("\"" + path + "\": too many files to remove on interruption");
}

TRemovedOnSignal::~TRemovedOnSignal() {
  const std::lock_guard<std::mutex> lock(slots_mutex);
  slots[slot_].used.store(false);
}

#ifdef _WIN32
TChildStoppedOnSignal::TChildStoppedOnSignal(void* process) { running_child.store(process); }
TChildStoppedOnSignal::~TChildStoppedOnSignal() { running_child.store(nullptr); }
#else
TChildStoppedOnSignal::TChildStoppedOnSignal(int pid) { running_child.store(pid); }
TChildStoppedOnSignal::~TChildStoppedOnSignal() { running_child.store(0); }
#endif

}  // namespace setuparc
