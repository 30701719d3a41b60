// Owners of the Win32 resources the driver holds that the program has no use
// for; every other kind comes from the program's own win32_handles.h.
#pragma once

#include <windows.h>

#include "platform/win32_handles.h"

namespace e2e {

// A FindFirstFileW search, ended with FindClose.
class FindHandle {
 public:
  explicit FindHandle(HANDLE search) : search_(search) {}
  ~FindHandle() {
    if (search_ != INVALID_HANDLE_VALUE) FindClose(search_);
  }
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  HANDLE Get() const { return search_; }
  explicit operator bool() const { return search_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE search_;
};

// Memory the system allocated for the caller with LocalAlloc (FormatMessageW's
// text, CommandLineToArgvW's array), freed with LocalFree.
template <class T>
class LocalMemory {
 public:
  explicit LocalMemory(T pointer = nullptr) : pointer_(pointer) {}
  ~LocalMemory() {
    if (pointer_) LocalFree(pointer_);
  }
  LocalMemory(const LocalMemory&) = delete;
  LocalMemory& operator=(const LocalMemory&) = delete;
  T Get() const { return pointer_; }
  T* Receive() { return &pointer_; }

 private:
  T pointer_;
};

// The block of GetEnvironmentStringsW.
class EnvironmentStrings {
 public:
  EnvironmentStrings() : block_(GetEnvironmentStringsW()) {}
  ~EnvironmentStrings() {
    if (block_) FreeEnvironmentStringsW(block_);
  }
  EnvironmentStrings(const EnvironmentStrings&) = delete;
  EnvironmentStrings& operator=(const EnvironmentStrings&) = delete;
  const wchar_t* Get() const { return block_; }

 private:
  wchar_t* block_;
};

// Memory committed in another process (for messages whose pointers must point
// into the receiver), released with VirtualFreeEx.
class RemoteMemory {
 public:
  RemoteMemory(HANDLE process, SIZE_T size)
      : process_(process),
        address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {
  }
  ~RemoteMemory() {
    if (address_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  void* Get() const { return address_; }
  explicit operator bool() const { return address_ != nullptr; }

 private:
  HANDLE process_;
  void* address_;
};

}  // namespace e2e
