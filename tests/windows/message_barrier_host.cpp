// message_barrier_host.exe CASE REPORT: a window of the application routed as the setup
// window is, whose handler throws once as CASE says ("std": a std::runtime_error from a
// button's click, "other": an int from the same click, "paint": a std::runtime_error from
// every WM_PAINT). When the test closes the window, REPORT receives what the host saw:
// how often the handler threw and whether the window was still shown.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/utf8.h"
#include "ui/application.h"
#include "ui/message_barrier.h"
#include "ui/xi_button.h"

namespace {

using setup::ui::TApplication;
using setup::ui::TXiButton;

constexpr wchar_t kClassName[] = L"BarrierHost";
constexpr int kButtonId = 100;

class TBarrierWindow {
 public:
  TBarrierWindow(TApplication& app, std::string kind, std::wstring report)
      : app_(app), kind_(std::move(kind)), report_(std::move(report)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TBarrierWindow::WindowProc;
    wc.hInstance = app.Instance();
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = kClassName;
    setup::ui::RegisterWindowClass(wc);
    // Top left and small, away from the centred box: uncovering it is no new paint.
    CreateWindowExW(0, kClassName, L"Barrier", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 160, 60,
                    app.Handle(), nullptr, app.Instance(), this);
    if (handle_ == nullptr) throw std::runtime_error("Cannot create the host window");
    button_ = std::make_unique<TXiButton>(app.Instance(), handle_, kButtonId, "Kur",
                                          setup::ui::kOrangeScheme);
    MoveWindow(button_->Handle(), 10, 10, 80, 30, TRUE);
  }
  ~TBarrierWindow() { setup::ui::DestroyOwnedWindow(handle_); }
  TBarrierWindow(const TBarrierWindow&) = delete;
  TBarrierWindow& operator=(const TBarrierWindow&) = delete;

  HWND Handle() const { return handle_; }
  HWND Button() const { return button_->Handle(); }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return setup::ui::RouteToOwner(window, message, w, l, &TBarrierWindow::handle_,
                                   &TBarrierWindow::Handle);
  }

  LRESULT Handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
      case WM_COMMAND:
        if (LOWORD(w) == kButtonId && HIWORD(w) == BN_CLICKED && kind_ != "paint") Fail();
        return 0;
      case WM_PAINT:
        if (kind_ == "paint") Fail();
        ValidateRect(handle_, nullptr);
        return 0;
      case WM_CLOSE:
        WriteReport();
        app_.Terminate();
        return 0;
      default:
        return DefWindowProcW(handle_, message, w, l);
    }
  }

  void Fail() {
    ++throws_;
    if (kind_ == "other") throw 42;
    throw std::runtime_error("Kurulum klasörü yazılamıyor.");
  }

  void WriteReport() const {
    std::ofstream out(std::filesystem::path(report_), std::ios::binary);
    out << "throws=" << throws_ << " window=" << (IsWindowVisible(handle_) ? "shown" : "gone")
        << "\n";
  }

  TApplication& app_;
  std::string kind_;
  std::wstring report_;
  HWND handle_ = nullptr;
  std::unique_ptr<TXiButton> button_;
  int throws_ = 0;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  TApplication application(GetModuleHandleW(nullptr));
  application.SetTitle("Zemrid-1 Kur");
  TBarrierWindow window(application, core::Narrow(argv[1]), argv[2]);
  application.SetMainWindow(window.Handle());
  // A click by keyboard, through the button's own route to the window's handler.
  PostMessageW(window.Button(), WM_KEYDOWN, VK_RETURN, 0);
  return application.Run();
}
