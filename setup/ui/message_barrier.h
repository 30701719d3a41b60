// The barrier every window procedure of the program runs its handlers behind.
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

}  // namespace setup::ui
