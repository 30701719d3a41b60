/*
 * Records the class names of windows the calling thread creates and shows. The constructor
 * publishes the object through a thread-local pointer and sets two hooks on that thread; the
 * system then calls the static callbacks, which append to the object found through the pointer
 * until the destructor unhooks them.
 */
#include "shown_windows.h"

#include "common.h"
#include "core/utf8.h"

namespace shell_test {
namespace {

// Thread hooks get no context of their own.
thread_local ShownWindows* t_recording = nullptr;

}  // namespace

ShownWindows::ShownWindows() {
  if (t_recording != nullptr) throw e2e::DriverError("ShownWindows is already recording");
  t_recording = this;
  cbt_ = SetWindowsHookExW(WH_CBT, &ShownWindows::CbtHook, nullptr, GetCurrentThreadId());
  call_wnd_ =
      SetWindowsHookExW(WH_CALLWNDPROC, &ShownWindows::CallWndHook, nullptr, GetCurrentThreadId());
  if (cbt_ == nullptr || call_wnd_ == nullptr) {
    // Read first, since unhooking may overwrite the last error. The destructor does not run after
    // a throwing constructor, so everything is undone here.
    const DWORD error = GetLastError();
    if (cbt_ != nullptr) UnhookWindowsHookEx(cbt_);
    if (call_wnd_ != nullptr) UnhookWindowsHookEx(call_wnd_);
    t_recording = nullptr;
    e2e::ThrowWin32Error("SetWindowsHookExW", error);
  }
}

ShownWindows::~ShownWindows() {
  UnhookWindowsHookEx(cbt_);
  UnhookWindowsHookEx(call_wnd_);
  // Clears this thread's pointer only, so destruction must happen on the constructing thread.
  t_recording = nullptr;
}

std::string ShownWindows::ClassOf(HWND window) {
  // Zeroed, so a failed lookup yields an empty string.
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return core::Narrow(name);
}

LRESULT CALLBACK ShownWindows::CbtHook(int code, WPARAM w, LPARAM l) {
  if (code == HCBT_CREATEWND && t_recording != nullptr) {
    const HWND window = reinterpret_cast<HWND>(w);
    const auto* create = reinterpret_cast<CBT_CREATEWNDW*>(l);
    t_recording->created_.push_back(ClassOf(window));
    if ((create->lpcs->style & WS_VISIBLE) != 0) t_recording->shown_.push_back(ClassOf(window));
  }
  return CallNextHookEx(nullptr, code, w, l);
}

LRESULT CALLBACK ShownWindows::CallWndHook(int code, WPARAM w, LPARAM l) {
  if (code == HC_ACTION && t_recording != nullptr) {
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(l);
    // One ShowWindow call can send both messages, so a window's class may be recorded more than
    // once.
    const bool shown =
        (message->message == WM_SHOWWINDOW && message->wParam != FALSE) ||
        (message->message == WM_WINDOWPOSCHANGING &&
         (reinterpret_cast<const WINDOWPOS*>(message->lParam)->flags & SWP_SHOWWINDOW) != 0);
    if (shown) t_recording->shown_.push_back(ClassOf(message->hwnd));
  }
  return CallNextHookEx(nullptr, code, w, l);
}

}  // namespace shell_test
