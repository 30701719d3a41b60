#include "input.h"

#include <thread>

#include "window_tree.h"

namespace e2e {

namespace {

void Send(INPUT* inputs, UINT count, const char* what) {
  if (SendInput(count, inputs, sizeof(INPUT)) != count) ThrowLastError(what);
  // SendInput queues the events; a short pause keeps their order with the
  // target's handling of earlier ones under Wine's asynchronous X11 driver.
  std::this_thread::sleep_for(Milliseconds(30));
}

INPUT MouseInput(DWORD flags, POINT point) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  // The system maps back with x = left + dx * width / 65536; rounding up lands
  // on the wanted pixel rather than on the one before it.
  auto normalise = [](LONG value, int origin, int size) {
    const long long scaled = (static_cast<long long>(value - origin) * 65536 + size - 1) / size;
    return static_cast<LONG>(scaled < 0 ? 0 : (scaled > 65535 ? 65535 : scaled));
  };
  input.mi.dx = normalise(point.x, left, width);
  input.mi.dy = normalise(point.y, top, height);
  return input;
}

INPUT KeyInput(WORD virtual_key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtual_key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  switch (virtual_key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_INSERT:
    case VK_DELETE:
      input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
      break;
    default:
      break;
  }
  return input;
}

}  // namespace

void BringToForeground(HWND top_level, Milliseconds timeout) {
  if (GetForegroundWindow() == top_level) return;
  const bool done = WaitUntil(
      [&] {
        SetForegroundWindow(top_level);
        return GetForegroundWindow() == top_level;
      },
      timeout, Milliseconds(100));
  if (!done) {
    throw DriverError("window '" + WindowText(top_level) + "' did not come to the foreground");
  }
}

POINT MousePosition() {
  POINT point{};
  GetCursorPos(&point);
  return point;
}

void MoveMouseTo(POINT screen_point) {
  INPUT input = MouseInput(MOUSEEVENTF_MOVE, screen_point);
  Send(&input, 1, "SendInput (mouse move)");
}

void MouseDownAt(POINT screen_point) {
  MoveMouseTo(screen_point);
  INPUT input = MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTDOWN, screen_point);
  Send(&input, 1, "SendInput (left down)");
}

void MouseUp() {
  INPUT input = MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP, MousePosition());
  Send(&input, 1, "SendInput (left up)");
}

void ClickAt(POINT screen_point) {
  MouseDownAt(screen_point);
  INPUT input = MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_LEFTUP, screen_point);
  Send(&input, 1, "SendInput (left up)");
}

HCURSOR ShownCursor() {
  CURSORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetCursorInfo(&info)) ThrowLastError("GetCursorInfo");
  return (info.flags & CURSOR_SHOWING) != 0 ? info.hCursor : nullptr;
}

POINT CentreOf(HWND window) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) ThrowLastError("GetWindowRect");
  return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

void Click(HWND window, bool allow_disabled) {
  if (!IsWindowVisible(window)) {
    throw DriverError("cannot click '" + WindowText(window) + "': it is hidden");
  }
  if (!allow_disabled && !IsWindowEnabled(window)) {
    throw DriverError("cannot click '" + WindowText(window) + "': it is disabled");
  }
  HWND top = GetAncestor(window, GA_ROOT);
  BringToForeground(top);
  ClickAt(CentreOf(window));
  Settle(top);
}

void Hover(HWND window) {
  BringToForeground(GetAncestor(window, GA_ROOT));
  MoveMouseTo(CentreOf(window));
  Settle(GetAncestor(window, GA_ROOT));
}

void KeyDown(WORD virtual_key) {
  INPUT input = KeyInput(virtual_key, false);
  Send(&input, 1, "SendInput (key down)");
}

void KeyUp(WORD virtual_key) {
  INPUT input = KeyInput(virtual_key, true);
  Send(&input, 1, "SendInput (key up)");
}

void PressKey(WORD virtual_key) {
  KeyDown(virtual_key);
  KeyUp(virtual_key);
}

void Settle(HWND window, Milliseconds timeout) {
  DWORD_PTR result = 0;
  // A sent message overtakes queued input, so a round trip alone does not prove
  // that the input was handled: give the queue a moment first. The round trip
  // then makes sure the window is not stuck in a handler.
  std::this_thread::sleep_for(Milliseconds(50));
  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(timeout.count()),
                      &result);
}

}  // namespace e2e
