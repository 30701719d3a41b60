// The route every window message of the program takes: from the window
// procedure to the object that owns the window, behind one exception barrier;
// and the two ends of such a window, its class and its destruction.
#pragma once

#include <windows.h>

#include <exception>

namespace setup::ui {

// Shows what a window message's handler raised: the error box of the
// application (its title as caption, stop icon, "OK"), owned by the window's
// top-level window. A failed paint is taken as done, or it would come back at
// once and raise again.
void ReportHandlerFailure(HWND window, UINT message, const char* what) noexcept;

// Runs one window message's handler. No exception may leave a window
// procedure (it would unwind through the system's code that called it): one
// that leaves the handler is reported, the rest of the handler is skipped and
// the program goes on; the message's result is then 0.
template <class Handler>
LRESULT HandleMessage(HWND window, UINT message, Handler&& handler) noexcept {
  try {
    return handler();
  } catch (const std::exception& error) {
    ReportHandlerFailure(window, message, error.what());
  } catch (...) {
    ReportHandlerFailure(window, message, "Unknown error");
  }
  return 0;
}

// The window procedure of a window that an object owns: the object is given
// at creation (CreateWindowExW's last argument) and kept in the window's user
// data; its `handle` is set when the window is made and cleared when the
// system destroys it (WM_NCDESTROY), so the object never uses or destroys a
// window that is gone; every other message goes to its `handler`, behind the
// barrier.
template <class Owner>
LRESULT RouteToOwner(HWND window, UINT message, WPARAM w, LPARAM l, HWND Owner::*handle,
                     LRESULT (Owner::*handler)(UINT, WPARAM, LPARAM)) {
  if (message == WM_NCCREATE) {
    auto* owner = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    owner->*handle = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  }
  auto* owner = reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (owner == nullptr) return DefWindowProcW(window, message, w, l);
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    owner->*handle = nullptr;
    return DefWindowProcW(window, message, w, l);
  }
  return HandleMessage(window, message, [&] { return (owner->*handler)(message, w, l); });
}

// Registers a window class of the program once per process: the first window
// of its kind registers it, later ones find it. A failure shows when the
// window is created.
void RegisterWindowClass(const WNDCLASSEXW& window_class) noexcept;

// Destroys a window whose object is going away: the object is detached first,
// so the messages of the destruction no longer reach it.
void DestroyOwnedWindow(HWND window) noexcept;

}  // namespace setup::ui
