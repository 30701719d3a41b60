// Owners of the Win32 resources only the driver holds; every other kind comes
// from core/win32_handles.h.
#pragma once

#include <windows.h>

#include "core/win32_handles.h"

namespace e2e {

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
