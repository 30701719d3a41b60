// oleacc.dll, loaded at run time from System32 only: it is no KnownDLL, so an
// import would let Windows take a copy from the program's folder.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include "platform/system_library.h"

namespace setup::ui {

class TOleaccLibrary {
 public:
  // The library of the process, loaded on first use; Loaded() is false when
  // System32 has none (the controls then answer as plain windows).
  static const TOleaccLibrary& Get();

  bool Loaded() const { return create_ != nullptr && result_ != nullptr; }
  // The system's accessible object of a window's client area.
  HRESULT CreateStandardClient(HWND window, IAccessible** object) const;
  // WM_GETOBJECT's answer for an object of this process.
  LRESULT ResultFromObject(WPARAM w, IAccessible* object) const;

  ~TOleaccLibrary();
  TOleaccLibrary(const TOleaccLibrary&) = delete;
  TOleaccLibrary& operator=(const TOleaccLibrary&) = delete;

 private:
  TOleaccLibrary();

  using CreateFunction = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
  using ResultFunction = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
  platform::TSystemLibrary library_;
  CreateFunction create_ = nullptr;
  ResultFunction result_ = nullptr;
};

}  // namespace setup::ui
