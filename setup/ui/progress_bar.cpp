#include "ui/progress_bar.h"

#include <algorithm>
#include <string>

#include "core/win32_handles.h"
#include "ui/accessibility.h"
#include "ui/message_barrier.h"
#include "ui/theme.h"

namespace setup::ui {
namespace {

void Fill(HDC dc, const RECT& r, COLORREF color) {
  const core::TUniqueBrush brush(CreateSolidBrush(color));
  FillRect(dc, &r, brush.get());
}

constexpr wchar_t kClassName[] = L"ZemridProgressBar";

TProgressBar* Owner(HWND window) {
  return reinterpret_cast<TProgressBar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LONG BarState(HWND window) {
  return STATE_SYSTEM_READONLY | (IsWindowVisible(window) ? 0 : STATE_SYSTEM_INVISIBLE);
}

std::wstring BarValue(HWND window) {
  const TProgressBar* bar = Owner(window);
  return bar != nullptr ? std::to_wstring(bar->Percent()) + L"%" : std::wstring();
}

const TAccessibleKind kProgressBarKind = {
    ROLE_SYSTEM_PROGRESSBAR, L"", &BarState, nullptr, false, &BarValue};

}  // namespace

int ProgressFillWidth(const RECT& area, int percent) {
  const int inner = std::max(0, static_cast<int>(area.right - area.left) - 2);
  return MulDiv(inner, std::clamp(percent, 0, 100), 100);
}

void DrawProgressBar(HDC dc, const RECT& area, int percent, bool high_contrast) {
  const TProgressColors colors = ProgressColors(high_contrast);
  Fill(dc, area, colors.Border);
  RECT inside = {area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
  Fill(dc, inside, colors.Empty);
  RECT filled = inside;
  filled.right = inside.left + ProgressFillWidth(area, percent);
  Fill(dc, filled, colors.Filled);
}

TProgressBar::TProgressBar(HINSTANCE instance, HWND parent, const RECT& area) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &TProgressBar::WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  RegisterWindowClass(wc);
  CreateWindowExW(0, kClassName, L"", WS_CHILD, area.left, area.top, area.right - area.left,
                  area.bottom - area.top, parent, nullptr, instance, this);
}

TProgressBar::~TProgressBar() { DestroyOwnedWindow(handle_); }

void TProgressBar::SetHighContrast(bool on) {
  high_contrast_ = on;
  if (handle_ != nullptr) InvalidateRect(handle_, nullptr, FALSE);
}

void TProgressBar::Show(int percent) {
  const bool shown = IsWindowVisible(handle_) != FALSE;
  RECT area;
  GetClientRect(handle_, &area);
  const bool redraw =
      !shown || ProgressFillWidth(area, percent) != ProgressFillWidth(area, percent_);
  const bool changed = percent != percent_;
  percent_ = percent;
  // Only a visible change is worth a repaint: the engine reports every block.
  if (redraw) InvalidateRect(handle_, nullptr, FALSE);
  if (!shown) ShowWindow(handle_, SW_SHOWNA);
  if (changed) NotifyClient(EVENT_OBJECT_VALUECHANGE, handle_);
}

void TProgressBar::Hide() { ShowWindow(handle_, SW_HIDE); }

LRESULT CALLBACK TProgressBar::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  return RouteToOwner(window, message, w, l, &TProgressBar::handle_, &TProgressBar::Handle);
}

LRESULT TProgressBar::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT: {
      core::TPaint paint(handle_);
      RECT area;
      GetClientRect(handle_, &area);
      DrawProgressBar(paint.dc(), area, percent_, high_contrast_);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_GETOBJECT:
      if (const LRESULT object = AnswerGetObject(handle_, w, l, kProgressBarKind)) return object;
      break;
    default:
      break;
  }
  return DefWindowProcW(handle_, message, w, l);
}

}  // namespace setup::ui
