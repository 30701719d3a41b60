// Finding the windows of a process and reading its controls as a user sees
// them: class, caption, place on the screen, visible, enabled.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common.h"

namespace e2e {

struct WindowInfo {
  HWND handle = nullptr;
  std::string class_name;
  std::string text;      // WM_GETTEXT, UTF-8
  RECT screen{};         // window rectangle in screen coordinates
  RECT client{};         // the same rectangle in the parent's client coordinates
  bool visible = false;  // IsWindowVisible: shown, and so are its parents
  bool enabled = false;
  LONG style = 0;
  LONG ex_style = 0;
  int id = 0;  // control id (GetDlgCtrlID)
};

WindowInfo DescribeWindow(HWND window);

std::string WindowClass(HWND window);
// The window text through WM_GETTEXT, which also works across processes.
std::string WindowText(HWND window);
DWORD WindowProcessId(HWND window);

// A window is matched by class and/or caption; an empty field matches all.
struct WindowQuery {
  std::string class_name;
  std::string caption;
};

// Visible top-level windows of a process (in Z order) that match.
std::vector<HWND> TopLevelWindows(DWORD process_id, const WindowQuery& query = {});

// Waits until a visible top-level window of the process matches; throws
// DriverError naming what it looked for (and what it saw) after `timeout`.
HWND WaitForTopLevelWindow(DWORD process_id, const WindowQuery& query, Milliseconds timeout);

// Direct children in sibling order (GW_CHILD, GW_HWNDNEXT), which is the
// order of creation for controls that were never moved in the Z order.
std::vector<WindowInfo> ChildWindows(HWND parent);
// Every descendant, depth first.
std::vector<WindowInfo> DescendantWindows(HWND parent);

// The first descendant that matches; throws DriverError when there is none,
// listing the children that do exist.
WindowInfo FindChild(HWND parent, const WindowQuery& query);
std::optional<WindowInfo> TryFindChild(HWND parent, const WindowQuery& query);

// The client area of a window in screen coordinates.
RECT ClientRectOnScreen(HWND window);

// The window that has the keyboard focus in the thread of `window` (which
// may belong to another process); nullptr when none has it.
HWND KeyboardFocus(HWND window);

// One line per window ("Class 'text' (l,t)-(r,b) visible enabled"), for failure messages.
std::string Describe(const std::vector<WindowInfo>& windows);

}  // namespace e2e
