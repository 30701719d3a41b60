// The windows the calling thread creates and shows while a test step runs,
// seen through the thread's own window hooks.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace shell_test {

// Records from construction to destruction; one at a time per thread.
// Throws e2e::DriverError when the hooks cannot be set.
class ShownWindows {
 public:
  ShownWindows();
  ~ShownWindows();
  ShownWindows(const ShownWindows&) = delete;
  ShownWindows& operator=(const ShownWindows&) = delete;

  // Class names of the windows created, and of those shown (created visible,
  // or WM_SHOWWINDOW / SWP_SHOWWINDOW later).
  const std::vector<std::string>& Created() const { return created_; }
  const std::vector<std::string>& Shown() const { return shown_; }

 private:
  static LRESULT CALLBACK CbtHook(int code, WPARAM w, LPARAM l);
  static LRESULT CALLBACK CallWndHook(int code, WPARAM w, LPARAM l);
  static std::string ClassOf(HWND window);

  HHOOK cbt_ = nullptr;
  HHOOK call_wnd_ = nullptr;
  std::vector<std::string> created_;
  std::vector<std::string> shown_;
};

}  // namespace shell_test
