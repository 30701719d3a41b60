// A DLL of the system's that is no KnownDLL, loaded from System32 only: an
// import would let Windows take a copy from the program's folder.
#pragma once

#include <windows.h>

namespace setup::platform {

class TSystemLibrary {
 public:
  // Empty when System32 has no such DLL.
  explicit TSystemLibrary(const wchar_t* name)
      : module_(LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {}
  ~TSystemLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  TSystemLibrary(const TSystemLibrary&) = delete;
  TSystemLibrary& operator=(const TSystemLibrary&) = delete;

  // The exported function, or null.
  template <class Function>
  Function Find(const char* name) const {
    // The cast between function pointer types is how GetProcAddress is used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcast-function-type"
    return module_ != nullptr ? reinterpret_cast<Function>(GetProcAddress(module_, name)) : nullptr;
#pragma GCC diagnostic pop
  }

 private:
  HMODULE module_;
};

}  // namespace setup::platform
