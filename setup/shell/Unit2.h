// Unit2: Form2, the hidden form that hosts the Flash Player control, and the
// probe that tells whether that control can be created on this computer.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <ole2.h>

#include <string>

#include "shell_error.h"
#include "win32_handles.h"

namespace setup {

// The class of the Shockwave Flash ActiveX control.
inline constexpr CLSID kShockwaveFlashClassId = {
    0xD27CDB6E, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

// A COM call that failed while Form2's control was built (the class is not
// registered, the server refused an interface, ...).
class EOleSysError : public EShellError {
 public:
  EOleSysError(const std::string& what, HRESULT code) : EShellError(what), code_(code) {}
  HRESULT Code() const { return code_; }

 private:
  HRESULT code_;
};

// Form2 with its control ShockwaveFlash1. The form is never shown and gets no
// window: constructing it builds the control object only, as a container does
// before the control is first displayed. The control's class is instantiated
// (in-process or local server) for IOleObject, its miscellaneous status is
// read, it gets the form's client site, and its IPersistStreamInit and extent
// are obtained. Its persisted state is not loaded and it is never activated.
// Destroying the form closes the control without saving and releases it.
class TForm2 {
 public:
  // The designer's layout of the form and of ShockwaveFlash1. Nothing is ever
  // placed on the screen, so these only describe the form.
  static constexpr const char* kCaption = "Form2";
  static constexpr RECT kBounds = {385, 341, 385 + 242, 341 + 162};
  static constexpr RECT kFlashBounds = {40, 24, 40 + 128, 24 + 80};

  // Needs COM on the calling thread. Throws EOleSysError when a COM call
  // fails and EShellError (the COM error's text) when the class factory
  // answers that the class is not licensed; what was built is released.
  TForm2();
  ~TForm2();
  TForm2(const TForm2&) = delete;
  TForm2& operator=(const TForm2&) = delete;

  DWORD MiscStatus() const { return misc_status_; }
  SIZEL Extent() const { return extent_; }

 private:
  void CreateControl();
  void DestroyControl() noexcept;

  // Declared first, so it outlives the control that holds a reference to it.
  TComPtr<IOleClientSite> client_site_;
  TComPtr<IOleObject> ShockwaveFlash1;
  TComPtr<IPersistStreamInit> persist_stream_;
  bool site_given_ = false;
  DWORD misc_status_ = 0;
  SIZEL extent_{};
};

// Whether the Flash Player ActiveX control can be created: builds Form2 and
// releases it again. A failed COM call is the normal negative answer (false).
// Throws EShellError when the control's class is not licensed; other errors
// (such as std::bad_alloc) pass through.
bool IsFlashPlayerInstalled();

}  // namespace setup
