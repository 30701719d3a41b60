#include "ui/xi_button.h"

#include <windowsx.h>

#include "core/utf8.h"
#include "core/win32_handles.h"
#include "platform/window_text.h"
#include "ui/accessibility.h"
#include "ui/message_barrier.h"
#include "ui/theme.h"

namespace setup::ui {
namespace {

void FillSolid(HDC dc, const RECT& r, COLORREF color) {
  core::TUniqueBrush brush(CreateSolidBrush(color));
  FillRect(dc, &r, brush.get());
}

void FrameSolid(HDC dc, const RECT& r, COLORREF color) {
  core::TUniqueBrush brush(CreateSolidBrush(color));
  FrameRect(dc, &r, brush.get());
}

void Line(HDC dc, int x1, int y1, int x2, int y2, COLORREF color) {
  core::TUniquePen pen(CreatePen(PS_SOLID, 1, color));
  core::TSelection selected(dc, pen.get());
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

}  // namespace

void TXiButton::RegisterClassOnce(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = &TXiButton::WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  RegisterWindowClass(wc);
}

TXiButton::TXiButton(HINSTANCE instance, HWND parent, int id, const std::string& caption,
                     const TXiColorScheme& scheme)
    : scheme_(scheme) {
  RegisterClassOnce(instance);
  handle_ = CreateWindowExW(0, kClassName, core::Widen(caption).c_str(),
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, this);
}

TXiButton::~TXiButton() { DestroyOwnedWindow(handle_); }

LRESULT CALLBACK TXiButton::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  return RouteToOwner(window, message, w, l, &TXiButton::handle_, &TXiButton::Handle);
}

LRESULT TXiButton::Handle(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // everything is painted off-screen in one go
    case WM_SETFONT:
      font_ = reinterpret_cast<HFONT>(w);
      if (LOWORD(l) != 0) Redraw();
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(font_);
    case WM_SETTEXT: {
      const LRESULT result = DefWindowProcW(handle_, message, w, l);
      Redraw();
      NotifyClient(EVENT_OBJECT_NAMECHANGE, handle_);
      return result;
    }
    case WM_ENABLE:
      if (w == FALSE) mouse_down_ = space_down_ = false;
      Redraw();
      NotifyClient(EVENT_OBJECT_STATECHANGE, handle_);
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const auto* position = reinterpret_cast<const WINDOWPOS*>(l);
      if ((position->flags & SWP_SHOWWINDOW) != 0) NotifyClient(EVENT_OBJECT_SHOW, handle_);
      if ((position->flags & SWP_HIDEWINDOW) != 0) NotifyClient(EVENT_OBJECT_HIDE, handle_);
      return DefWindowProcW(handle_, message, w, l);
    }
    case WM_GETOBJECT:
      if (const LRESULT object = AnswerGetObject(handle_, w, l, kPushButtonKind)) return object;
      return DefWindowProcW(handle_, message, w, l);
    case BM_GETSTATE:
      return (LooksPressed() ? BST_PUSHED : 0) | (GetFocus() == handle_ ? BST_FOCUS : 0);
    case BM_CLICK:
      // What a screen reader's default action sends: a click as Space gives.
      Click();
      return 0;
    case WM_SETFOCUS:
      Redraw();
      NotifyClient(EVENT_OBJECT_FOCUS, handle_);
      // The owner remembers which control had the focus: a box that disables
      // it takes the focus away before the window knows it is deactivated.
      SendMessageW(GetParent(handle_), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(handle_), BN_SETFOCUS),
                   reinterpret_cast<LPARAM>(handle_));
      return 0;
    case WM_KILLFOCUS:
      space_down_ = false;
      Redraw();
      return 0;
    case WM_MOUSEMOVE:
      OnMouseMove(l);
      return 0;
    case WM_MOUSELEAVE:
      tracking_ = false;
      if (!mouse_down_ && hot_) {
        hot_ = false;
        Redraw();
      }
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(handle_);
      SetCapture(handle_);
      mouse_down_ = true;
      hot_ = true;
      Redraw();
      return 0;
    case WM_LBUTTONUP:
      if (mouse_down_) {
        mouse_down_ = false;
        ReleaseCapture();
        Redraw();
        if (hot_) Click();
      }
      return 0;
    case WM_CAPTURECHANGED:
      if (mouse_down_) {
        mouse_down_ = false;
        Redraw();
      }
      return 0;
    case WM_KEYDOWN:
      if (w == VK_SPACE && !space_down_) {
        space_down_ = true;
        Redraw();
      } else if (w == VK_RETURN) {
        Click();
      }
      return 0;
    case WM_KEYUP:
      if (w == VK_SPACE && space_down_) {
        space_down_ = false;
        Redraw();
        Click();
      }
      return 0;
    default:
      return DefWindowProcW(handle_, message, w, l);
  }
}

void TXiButton::OnMouseMove(LPARAM l) {
  RECT client;
  GetClientRect(handle_, &client);
  const POINT pt = {GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  const bool inside = PtInRect(&client, pt) != FALSE;
  if (inside && !tracking_) {
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, handle_, 0};
    tracking_ = TrackMouseEvent(&track) != FALSE;
  }
  if (inside != hot_) {
    hot_ = inside;
    Redraw();
  }
}

void TXiButton::Click() {
  if (!IsWindowEnabled(handle_)) return;
  SendMessageW(GetParent(handle_), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(handle_), BN_CLICKED),
               reinterpret_cast<LPARAM>(handle_));
}

void TXiButton::SetHighContrast(bool on) {
  high_contrast_ = on;
  Redraw();
}

TXiColors TXiButton::CurrentColors() const {
  const TXiColorScheme scheme = high_contrast_ ? SystemButtonScheme() : scheme_;
  if (!IsWindowEnabled(handle_)) return scheme.Disabled;
  if (LooksPressed()) return scheme.Pressed;
  if (hot_) return scheme.Hot;
  return scheme.Normal;
}

void TXiButton::Paint() {
  core::TPaint paint(handle_);
  RECT r;
  GetClientRect(handle_, &r);
  // Drawn into a bitmap first and copied at once: no flicker.
  core::TMemoryDc memory(CreateCompatibleDC(paint.dc()));
  core::TUniqueBitmap bitmap(CreateCompatibleBitmap(paint.dc(), r.right, r.bottom));
  {
    core::TSelection selected(memory.get(), bitmap.get());
    Draw(memory.get(), r);
    BitBlt(paint.dc(), 0, 0, r.right, r.bottom, memory.get(), 0, 0, SRCCOPY);
  }
}

void TXiButton::Draw(HDC dc, const RECT& r) const {
  const TXiColors colors = CurrentColors();
  FillSolid(dc, r, colors.Face);
  FrameSolid(dc, r, colors.Border);
  // Inner bevel: light top and left, dark right and bottom; the pressed
  // colours swap the impression and the button looks sunken.
  const int left = r.left + 1, top = r.top + 1, right = r.right - 2, bottom = r.bottom - 2;
  Line(dc, left, bottom, left, top, colors.LightEdge);
  Line(dc, left, top, right + 1, top, colors.LightEdge);
  Line(dc, right, top + 1, right, bottom, colors.DarkEdge);
  Line(dc, left + 1, bottom, right + 1, bottom, colors.DarkEdge);

  RECT text = r;
  if (LooksPressed()) OffsetRect(&text, 1, 1);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colors.Text);
  core::TSelection font(
      dc, font_ != nullptr ? static_cast<HGDIOBJ>(font_) : GetStockObject(DEFAULT_GUI_FONT));
  const std::wstring caption = platform::WindowText(handle_);
  DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
            DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);

  if (GetFocus() == handle_) {
    const int inset = MulDiv(3, dpi_, 96);
    RECT focus = r;
    InflateRect(&focus, -inset, -inset);
    FrameSolid(dc, focus, FocusColor(high_contrast_));
  }
}

}  // namespace setup::ui
