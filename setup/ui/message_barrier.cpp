#include "ui/message_barrier.h"

#include <string>

#include "core/utf8.h"
#include "platform/window_text.h"

namespace setup::ui {

void ReportHandlerFailure(HWND window, UINT message, const char* what) noexcept {
  if (message == WM_PAINT) ValidateRect(window, nullptr);
  try {
    // The application's window, which owns every other one, carries its title.
    const std::wstring title = platform::WindowText(GetAncestor(window, GA_ROOTOWNER));
    MessageBoxW(GetAncestor(window, GA_ROOT), core::Widen(what).c_str(), title.c_str(),
                MB_OK | MB_ICONSTOP);
  } catch (...) {
    // Out of memory for the text: the box cannot be shown; the program goes on.
  }
}

void RegisterWindowClass(const WNDCLASSEXW& window_class) noexcept {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(window_class.hInstance, window_class.lpszClassName, &existing)) return;
  RegisterClassExW(&window_class);
}

void DestroyOwnedWindow(HWND window) noexcept {
  if (window == nullptr) return;
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
}

}  // namespace setup::ui
