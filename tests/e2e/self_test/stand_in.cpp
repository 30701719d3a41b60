// e2e_stand_in.exe: a small window that behaves in the ways the end-to-end
// driver must handle (an owner-drawn button class with hover, pressed and
// focus looks, message boxes, the folder dialog, a shell "open", keyboard
// clicks, DPI scaling), so the driver's self-test can prove each of its
// functions under Wine without setup.exe.
//
// Every action writes what happened into the status label, which the test reads.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "core/win32_handles.h"

namespace {

constexpr wchar_t kButtonClass[] = L"TStandInButton";
// These ids travel in the low word of WM_COMMAND's wparam and choose the action in MainProc.
constexpr int kMessageId = 101;
constexpr int kFolderId = 102;
constexpr int kOpenId = 103;
constexpr int kExitId = 104;
// Differs from the 0 posted when the window is destroyed, so a test can tell the exit button from
// an ordinary close.
constexpr int kExitCode = 7;

// Colours a test can look for.
constexpr COLORREF kNormalFace = RGB(0xFF, 0xDD, 0x95);
constexpr COLORREF kHotFace = RGB(0xFF, 0xD0, 0x6F);
constexpr COLORREF kPressedFace = RGB(0x40, 0x80, 0xFF);
constexpr COLORREF kFocusFrame = RGB(0xFF, 0x80, 0x40);

// Set in WinMain: g_dpi before the first call of Scale, g_status before the message loop can
// deliver an action that writes to it.
HWND g_status = nullptr;
int g_dpi = 96;

// MulDiv rounds to the nearest whole number: 25 at 144 DPI is 37.5 and becomes 38.
int Scale(int value) { return MulDiv(value, g_dpi, 96); }

void SetStatus(const std::wstring& text) { SetWindowTextW(g_status, text.c_str()); }

// One per button window, kept in GWLP_USERDATA: made in WM_CREATE and deleted in WM_NCDESTROY.
struct ButtonState {
  bool hot = false;
  bool pressed = false;
};

LRESULT CALLBACK ButtonProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Still null for messages that come before WM_CREATE, such as WM_NCCREATE; those go to
  // DefWindowProcW without touching the state.
  auto* state = reinterpret_cast<ButtonState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // SendMessageW returns only when MainProc has finished the action, which for a message box or
  // the folder dialog means after it closes. Callers therefore reset `pressed` before they click.
  auto click = [&] {
    SendMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), BN_CLICKED),
                 reinterpret_cast<LPARAM>(window));
  };
  switch (message) {
    case WM_CREATE:
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new ButtonState));
      return 0;
    case WM_NCDESTROY:
      delete state;
      return 0;
    case WM_MOUSEMOVE:
      // TME_LEAVE reports one departure and then ends, so it is asked for again each time the
      // pointer enters; `hot` keeps further moves from repeating this.
      if (!state->hot) {
        state->hot = true;
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
        TrackMouseEvent(&track);
        InvalidateRect(window, nullptr, FALSE);
      }
      return 0;
    case WM_MOUSELEAVE:
      state->hot = false;
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(window);
      // With the capture, the button also gets the release when the pointer has left it, and can
      // drop its pressed look.
      SetCapture(window);
      state->pressed = true;
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_LBUTTONUP:
      if (state->pressed) {
        ReleaseCapture();
        state->pressed = false;
        InvalidateRect(window, nullptr, FALSE);
        // Under capture the point may lie left of or above the button. The cast to short keeps
        // such values negative: 0xFFFB is -5, not 65531, so PtInRect rejects it.
        POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        RECT rect;
        GetClientRect(window, &rect);
        if (PtInRect(&rect, point)) click();
      }
      return 0;
    case WM_GETDLGCODE:
      return DLGC_BUTTON | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      if (wparam == VK_SPACE) {
        state->pressed = true;
        InvalidateRect(window, nullptr, FALSE);
      } else if (wparam == VK_RETURN) {
        click();
      } else if (wparam == VK_TAB) {
        // GetKeyState is negative while Shift is down, which makes the search go backwards. Tab is
        // handled here because the message loop does no dialog navigation.
        HWND next = GetNextDlgTabItem(GetParent(window), window, GetKeyState(VK_SHIFT) < 0);
        if (next != nullptr) SetFocus(next);
      } else if (wparam == VK_ESCAPE) {
        SetStatus(L"Escape");
      }
      return 0;
    case WM_KEYUP:
      // The check of `pressed` ignores a release whose key press went to another window, such as a
      // message box.
      if (wparam == VK_SPACE && state->pressed) {
        state->pressed = false;
        InvalidateRect(window, nullptr, FALSE);
        click();
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The focus frame is drawn only in WM_PAINT, so a change of focus needs a repaint.
      InvalidateRect(window, nullptr, FALSE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT rect;
      GetClientRect(window, &rect);
      // Pressed wins over hot, since a button held by the mouse is normally both.
      const COLORREF face = state->pressed ? kPressedFace : (state->hot ? kHotFace : kNormalFace);
      const core::TUniqueBrush brush(CreateSolidBrush(face));
      FillRect(dc, &rect, brush.get());
      if (GetFocus() == window) {
        RECT frame = rect;
        // The inset stays 3 pixels at every DPI; it is not passed through Scale.
        InflateRect(&frame, -3, -3);
        const core::TUniqueBrush focus(CreateSolidBrush(kFocusFrame));
        FrameRect(dc, &frame, focus.get());
      }
      wchar_t text[64];
      GetWindowTextW(window, text, 64);
      SetBkMode(dc, TRANSPARENT);
      DrawTextW(dc, text, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      EndPaint(window, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

int CALLBACK BrowseCallback(HWND dialog, UINT message, LPARAM, LPARAM) {
  if (message == BFFM_INITIALIZED) SetWindowTextW(dialog, L"Select Directory");
  return 0;
}

void ChooseFolder(HWND owner) {
  BROWSEINFOW info{};
  info.hwndOwner = owner;
  info.lpszTitle = L"Klasör seçin";
  // Limits the choice to file system folders, which have a path to report.
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = BrowseCallback;
  // Runs its own message loop until the dialog closes; null means it was cancelled.
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  if (chosen == nullptr) {
    SetStatus(L"Klasör: iptal");
    return;
  }
  wchar_t path[MAX_PATH] = {};
  SHGetPathFromIDListW(chosen, path);
  // The item list belongs to the caller, and is freed once the path has been copied out.
  CoTaskMemFree(chosen);
  SetStatus(std::wstring(L"Klasör: ") + path);
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case kMessageId:
          // Blocks until the box closes, so the status keeps its old text while the box is open.
          MessageBoxW(window, L"Merhaba dünya", L"Sınama Kutusu", MB_OK);
          SetStatus(L"Mesaj kapandı");
          return 0;
        case kFolderId:
          ChooseFolder(window);
          return 0;
        case kOpenId:
          ShellExecuteW(nullptr, L"open", L"http://example.invalid/", nullptr, nullptr,
                        SW_SHOWNORMAL);
          // Reports only that the shell call returned; what was opened shows in the recorder's
          // log.
          SetStatus(L"Açıldı");
          return 0;
        case kExitId:
          // Ends the message loop directly, without destroying the window, so the 0 from
          // WM_DESTROY cannot replace this code.
          PostQuitMessage(kExitCode);
          return 0;
        default:
          return 0;
      }
    case WM_CTLCOLORSTATIC:
      SetBkColor(reinterpret_cast<HDC>(wparam), RGB(255, 255, 255));
      // Gives the labels the window's white background. A stock brush is never deleted.
      return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  const core::TComApartment com;  // for the folder dialog
  {
    const core::TWindowDc screen(nullptr);
    // Must run before anything is scaled. The inner block releases the screen's device context at
    // once.
    g_dpi = GetDeviceCaps(screen.get(), LOGPIXELSX);
  }

  WNDCLASSW button_class{};
  button_class.lpfnWndProc = ButtonProc;
  button_class.hInstance = instance;
  button_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  button_class.lpszClassName = kButtonClass;
  RegisterClassW(&button_class);

  WNDCLASSW main_class{};
  main_class.lpfnWndProc = MainProc;
  main_class.hInstance = instance;
  main_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  main_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  main_class.lpszClassName = L"TStandIn";
  RegisterClassW(&main_class);

  const DWORD style = WS_POPUP | WS_CAPTION | WS_BORDER | WS_DLGFRAME;
  // The scaled 300 by 200 is the client area; AdjustWindowRectEx grows it by the borders and
  // caption, so left and top turn negative and the size is taken as a difference.
  RECT frame{0, 0, Scale(300), Scale(200)};
  AdjustWindowRectEx(&frame, style, FALSE, 0);
  HWND window = CreateWindowExW(0, L"TStandIn", L"Sınama Penceresi", style, 100, 100,
                                frame.right - frame.left, frame.bottom - frame.top, nullptr,
                                nullptr, instance, nullptr);

  wchar_t module[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  const std::wstring dpi_text = L"dpi=" + std::to_wstring(g_dpi);
  // Takes places and sizes at 96 DPI and scales them. For a child window the menu parameter
  // carries the control id.
  auto child = [&](const wchar_t* class_name, const wchar_t* text, DWORD extra, int id, int x,
                   int y, int width, int height) {
    return CreateWindowExW(0, class_name, text, WS_CHILD | WS_VISIBLE | extra, Scale(x), Scale(y),
                           Scale(width), Scale(height), window,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  };
  // The order of these calls is the order in which the driver's self-test expects the children,
  // and also the tab order. New controls in between would shift the indexes it uses.
  g_status = child(L"Static", L"Hazır", 0, 0, 8, 8, 284, 16);
  child(L"Static", dpi_text.c_str(), 0, 0, 8, 28, 100, 16);
  child(L"Static", module, 0, 0, 8, 48, 284, 16);
  HWND first = child(kButtonClass, L"Mesaj", WS_TABSTOP, kMessageId, 8, 160, 64, 25);
  child(kButtonClass, L"Klasör", WS_TABSTOP, kFolderId, 80, 160, 64, 25);
  child(kButtonClass, L"Aç", WS_TABSTOP, kOpenId, 152, 160, 64, 25);
  child(kButtonClass, L"Çıkış", WS_TABSTOP, kExitId, 224, 160, 64, 25);

  ShowWindow(window, show);
  UpdateWindow(window);
  SetFocus(first);

  MSG message;
  // Ends on WM_QUIT, which gives 0, and also on an error, which gives -1.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // WM_QUIT carries the value given to PostQuitMessage: 7 from the exit button, 0 after a close.
  return static_cast<int>(message.wParam);
}
