// One small owner per kind of Win32 resource, so no program of ours ever
// releases anything by hand. The owner template is in core/unique_handle.h.
#pragma once

#ifndef _WIN32
#error "core/win32_handles.h is for Windows only"
#endif

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <new>
#include <string>
#include <utility>

#include "core/unique_handle.h"

namespace core {

// Traits of the kinds whose only empty value is null; each adds its Free.
template <class H>
struct TNullIsEmpty {
  using Handle = H;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr; }
};

// Traits of the HANDLE kinds: Win32 hands out NULL or INVALID_HANDLE_VALUE for
// "none", depending on the call, so both are empty.
struct TInvalidIsEmpty {
  using Handle = HANDLE;
  static Handle Empty() { return nullptr; }
  static bool Valid(Handle h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
};

// Portable code holds files as core::TUniqueNativeFile, whose empty value is
// INVALID_HANDLE_VALUE instead.
struct TFileHandleTraits : TInvalidIsEmpty {
  static void Free(HANDLE h) { CloseHandle(h); }
};
using TUniqueHandle = TUnique<TFileHandleTraits>;

struct TKeyTraits : TNullIsEmpty<HKEY> {
  static void Free(HKEY h) { RegCloseKey(h); }
};
using TUniqueKey = TUnique<TKeyTraits>;

// A FindFirstFileW search, ended with FindClose.
struct TFindTraits : TInvalidIsEmpty {
  static void Free(HANDLE h) { FindClose(h); }
};
using TUniqueFind = TUnique<TFindTraits>;

// Memory the system allocated for the caller with LocalAlloc (FormatMessageW's
// text, CommandLineToArgvW's array, a security descriptor made from a string).
template <class T>
struct TLocalMemoryTraits : TNullIsEmpty<T> {
  static void Free(T h) { LocalFree(h); }
};
template <class T>
using TLocalMemory = TUnique<TLocalMemoryTraits<T>>;

// The block of GetEnvironmentStringsW.
struct TEnvironmentTraits : TNullIsEmpty<wchar_t*> {
  static void Free(wchar_t* h) { FreeEnvironmentStringsW(h); }
};
using TEnvironmentStrings = TUnique<TEnvironmentTraits>;

template <class T>
struct TGdiTraits : TNullIsEmpty<T> {
  static void Free(T h) { DeleteObject(h); }
};
using TUniqueFont = TUnique<TGdiTraits<HFONT>>;
using TUniqueBitmap = TUnique<TGdiTraits<HBITMAP>>;
using TUniqueBrush = TUnique<TGdiTraits<HBRUSH>>;
using TUniquePen = TUnique<TGdiTraits<HPEN>>;

struct TMemoryDcTraits : TNullIsEmpty<HDC> {
  static void Free(HDC h) { DeleteDC(h); }
};
using TMemoryDc = TUnique<TMemoryDcTraits>;

// A window's or the screen's DC from GetDC, given back with ReleaseDC.
class TWindowDc {
 public:
  explicit TWindowDc(HWND window) : window_(window), dc_(GetDC(window)) {}
  ~TWindowDc() {
    if (dc_ != nullptr) ReleaseDC(window_, dc_);
  }
  TWindowDc(const TWindowDc&) = delete;
  TWindowDc& operator=(const TWindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// BeginPaint/EndPaint.
class TPaint {
 public:
  explicit TPaint(HWND window) : window_(window) { dc_ = BeginPaint(window, &ps_); }
  ~TPaint() { EndPaint(window_, &ps_); }
  TPaint(const TPaint&) = delete;
  TPaint& operator=(const TPaint&) = delete;
  HDC dc() const { return dc_; }
  const RECT& area() const { return ps_.rcPaint; }

 private:
  HWND window_;
  PAINTSTRUCT ps_{};
  HDC dc_;
};

// Selects a GDI object into a DC and puts the old one back.
class TSelection {
 public:
  TSelection(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  ~TSelection() { SelectObject(dc_, old_); }
  TSelection(const TSelection&) = delete;
  TSelection& operator=(const TSelection&) = delete;
  bool ok() const { return old_ != nullptr && old_ != HGDI_ERROR; }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// The thread's COM apartment, for the shell and the imaging components.
class TComApartment {
 public:
  TComApartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~TComApartment() {
    if (ok_) CoUninitialize();
  }
  TComApartment(const TComApartment&) = delete;
  TComApartment& operator=(const TComApartment&) = delete;

 private:
  bool ok_;
};

// A COM interface pointer.
template <class T>
class TComPtr {
 public:
  TComPtr() = default;
  ~TComPtr() { reset(); }
  TComPtr(TComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  TComPtr& operator=(TComPtr&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  TComPtr(const TComPtr&) = delete;
  TComPtr& operator=(const TComPtr&) = delete;

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }
  T** receive() {
    reset();
    return &p_;
  }
  void** receive_void() { return reinterpret_cast<void**>(receive()); }

 private:
  T* p_ = nullptr;
};

// Memory the shell hands out with CoTaskMemAlloc (item ID lists).
template <class T>
class TCoTaskMem {
 public:
  TCoTaskMem() = default;
  explicit TCoTaskMem(T* p) : p_(p) {}
  ~TCoTaskMem() { CoTaskMemFree(p_); }
  TCoTaskMem(const TCoTaskMem&) = delete;
  TCoTaskMem& operator=(const TCoTaskMem&) = delete;
  T* get() const { return p_; }
  T** receive() {
    CoTaskMemFree(std::exchange(p_, nullptr));
    return &p_;
  }

 private:
  T* p_ = nullptr;
};

// A string for automation calls, freed with SysFreeString.
class TBstr {
 public:
  explicit TBstr(const std::wstring& text)
      : s_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {
    if (s_ == nullptr) throw std::bad_alloc();
  }
  ~TBstr() { SysFreeString(s_); }
  TBstr(const TBstr&) = delete;
  TBstr& operator=(const TBstr&) = delete;
  BSTR get() const { return s_; }

 private:
  BSTR s_;
};

// A VARIANT that owns what it holds (VariantClear frees a string in it).
// Empty (VT_EMPTY) unless made from a text or a number.
class TVariant {
 public:
  TVariant() { VariantInit(&v_); }
  explicit TVariant(const std::wstring& text) : TVariant() {
    v_.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (v_.bstrVal == nullptr) throw std::bad_alloc();
    v_.vt = VT_BSTR;
  }
  explicit TVariant(LONG number) : TVariant() {
    v_.vt = VT_I4;
    v_.lVal = number;
  }
  ~TVariant() { VariantClear(&v_); }
  TVariant(const TVariant&) = delete;
  TVariant& operator=(const TVariant&) = delete;
  VARIANT& get() { return v_; }
  const VARIANT& get() const { return v_; }

 private:
  VARIANT v_;
};

}  // namespace core
