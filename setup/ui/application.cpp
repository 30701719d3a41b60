/*
 * Keeps the hidden application window and pumps the thread's messages. Run is the main loop, while
 * long work calls ProcessMessages or its paced form from inside a handler; both send each message
 * through Dispatch, which takes out Tab keys first. The loops share terminated_: whichever sees
 * WM_QUIT sets it, and both then stop.
 */
#include "ui/application.h"

#include "core/utf8.h"
#include "ui/message_barrier.h"

namespace setup::ui {
namespace {

constexpr wchar_t kClassName[] = L"TApplication";

// The performance counter: monotonic, fine-grained and cheap (no call to the
// wine server). GetTickCount64 moves in steps of 16 ms, longer than the pace.
std::chrono::microseconds MonotonicNow() {
  // The frequency is fixed while the system runs, so it is read once.
  static const LONGLONG frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
  }();
  LARGE_INTEGER count;
  QueryPerformanceCounter(&count);
  // Whole seconds are split off so that the multiplication cannot overflow in a long uptime. At
  // 10,000,000 ticks a second, a count of 25,000,000 gives 2 s and a rest of 5,000,000, which is
  // 500,000 microseconds.
  const LONGLONG seconds = count.QuadPart / frequency;
  const LONGLONG rest = count.QuadPart % frequency;
  return std::chrono::seconds(seconds) + std::chrono::microseconds(rest * 1000000 / frequency);
}

}  // namespace

TApplication::TApplication(HINSTANCE instance) : instance_(instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &TApplication::WindowProc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  wc.lpszClassName = kClassName;
  RegisterWindowClass(wc);
  // Zero-sized but shown, so the taskbar entry carries the application's
  // title while the window it owns carries its own caption.
  const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
  const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
  // The last argument passes this object to the window's creation messages.
  handle_ = CreateWindowExW(0, kClassName, L"", WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS, x, y, 0, 0,
                            nullptr, nullptr, instance, this);
  if (handle_ != nullptr) ShowWindow(handle_, SW_SHOWNOACTIVATE);
}

TApplication::~TApplication() { DestroyOwnedWindow(handle_); }

void TApplication::SetTitle(const std::string& title) {
  // Kept even without a window, since the message boxes take their caption from here.
  title_ = title;
  if (handle_ != nullptr) SetWindowTextW(handle_, core::Widen(title).c_str());
}

LRESULT CALLBACK TApplication::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  return RouteToOwner(window, message, w, l, &TApplication::handle_, &TApplication::Handle);
}

// While the main window is disabled, as it is under a modal box it owns, the activation goes to
// the default handling instead.
LRESULT TApplication::Handle(UINT message, WPARAM w, LPARAM l) {
  // The taskbar entry activates this window; the main window takes over.
  if (main_window_ != nullptr && IsWindowEnabled(main_window_) &&
      (message == WM_SETFOCUS || (message == WM_ACTIVATE && LOWORD(w) != WA_INACTIVE))) {
    SetActiveWindow(main_window_);
    return 0;
  }
  return DefWindowProcW(handle_, message, w, l);
}

// True means the key is used up, even when there was no control to move to. Keys for windows
// outside the main one, such as a message box, are left alone.
bool TApplication::HandleTabKey(const MSG& msg) const {
  if (msg.message != WM_KEYDOWN || msg.wParam != VK_TAB || main_window_ == nullptr) return false;
  if (msg.hwnd != main_window_ && !IsChild(main_window_, msg.hwnd)) return false;
  const bool backwards = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  HWND next = GetNextDlgTabItem(main_window_, GetFocus(), backwards ? TRUE : FALSE);
  if (next != nullptr) SetFocus(next);
  return true;
}

void TApplication::Dispatch(MSG& msg) {
  if (HandleTabKey(msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

int TApplication::Run() {
  MSG msg;
  while (!terminated_) {
    // GetMessageW returns 0 for WM_QUIT and -1 for an error, so a plain truth test would take the
    // error for a message.
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    Dispatch(msg);
  }
  terminated_ = true;
  return 0;
}

bool TApplication::ProcessMessages() {
  MSG msg;
  bool handled = false;
  while (!terminated_ && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    handled = true;
    if (msg.message == WM_QUIT) {
      // Set before leaving, so that Run ends once the handler that called this returns.
      terminated_ = true;
      // Keep the request for the main loop (and any modal loop in between).
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    Dispatch(msg);
  }
  return handled;
}

void TApplication::ProcessMessagesWhenDue() {
  // The order matters: messages are looked at only when the pace allows it, and the pace is
  // shortened only when some were found.
  if (pace_.Due(MonotonicNow()) && ProcessMessages()) pace_.LookAgainAtOnce();
}

// Only posts the request; Terminated() stays false until a loop has taken it from the queue.
void TApplication::Terminate() { PostQuitMessage(0); }

void TApplication::ShowMessage(const std::string& text) const {
  MessageBoxW(main_window_, core::Widen(text).c_str(), core::Widen(title_).c_str(), MB_OK);
}

void TApplication::ShowException(const std::exception& error) const {
  MessageBoxW(main_window_, core::Widen(error.what()).c_str(), core::Widen(title_).c_str(),
              MB_OK | MB_ICONSTOP);
}

}  // namespace setup::ui
