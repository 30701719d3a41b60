// One movable owner for every kind of handle, and the traits of the kinds
// portable code holds: a POSIX descriptor and a file of the system's own
// (a descriptor on POSIX, a HANDLE on Windows). The other Win32 kinds are in
// core/win32_handles.h.
#pragma once

#include <cstdint>
#include <utility>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace core {

// Moves a handle and releases it once; Traits says what "empty" is and how
// to free it.
template <class Traits>
class TUnique {
 public:
  using Handle = typename Traits::Handle;
  TUnique() = default;
  explicit TUnique(Handle h) : h_(h) {}
  ~TUnique() { reset(); }
  TUnique(TUnique&& o) noexcept : h_(o.release()) {}
  TUnique& operator=(TUnique&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  TUnique(const TUnique&) = delete;
  TUnique& operator=(const TUnique&) = delete;

  Handle get() const { return h_; }
  explicit operator bool() const { return Traits::Valid(h_); }
  void reset(Handle h = Traits::Empty()) {
    if (Traits::Valid(h_)) Traits::Free(h_);
    h_ = h;
  }
  // Hands the handle to a new owner; this one is left empty.
  Handle release() { return std::exchange(h_, Traits::Empty()); }
  // For APIs that hand a handle out through a pointer.
  Handle* receive() {
    reset();
    return &h_;
  }

 private:
  Handle h_ = Traits::Empty();
};

#ifndef _WIN32

struct TDescriptorTraits {
  using Handle = int;
  static Handle Empty() { return -1; }
  static bool Valid(Handle h) { return h >= 0; }
  static void Free(Handle h) { ::close(h); }
};
using TUniqueDescriptor = TUnique<TDescriptorTraits>;

using TNativeFileTraits = TDescriptorTraits;

#else

// A file or folder HANDLE, without windows.h so the archive library's
// headers stay free of Win32. Empty is INVALID_HANDLE_VALUE, as CreateFileW
// reports it: an empty folder given as a root then fails instead of meaning
// "no root". Null is empty too, as other calls report it.
struct TNativeFileTraits {
  using Handle = void*;
  static Handle Empty() { return reinterpret_cast<Handle>(static_cast<std::intptr_t>(-1)); }
  static bool Valid(Handle h) { return h != nullptr && h != Empty(); }
  static void Free(Handle h);  // CloseHandle, in unique_handle.cpp
};

#endif

using TUniqueNativeFile = TUnique<TNativeFileTraits>;

}  // namespace core
