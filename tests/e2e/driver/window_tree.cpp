/*
 * Finds windows by process, class and caption, and takes snapshots of them as WindowInfo. The
 * top-level search filters live handles and describes them only when the wait fails, while the
 * child search describes the whole subtree first and matches against those snapshots. Nothing is
 * cached, so a result shows the moment of the call and has to be fetched again after the window
 * changes.
 */
#include "window_tree.h"

#include <sstream>

#include "core/utf8.h"

namespace e2e {

std::string WindowClass(HWND window) {
  wchar_t name[256] = {};
  const int length = GetClassNameW(window, name, 256);
  // A failed call returns 0, which ends as an empty class name instead of an error.
  return core::Narrow(std::wstring(name, length > 0 ? length : 0));
}

std::string WindowText(HWND window) {
  DWORD_PTR length = 0;
  // A timeout, so that a hung target fails the test instead of blocking it.
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) {
    // To the caller, a failed or timed-out send looks the same as a window without text.
    return std::string();
  }
  // WM_GETTEXTLENGTH leaves out the terminating NUL but WM_GETTEXT counts it in the buffer size:
  // "Save" needs 5 characters, and the resize to the 4 copied drops the NUL again.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, 5000, &copied)) {
    return std::string();
  }
  text.resize(copied);
  return core::Narrow(text);
}

DWORD WindowProcessId(HWND window) {
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  return id;
}

RECT ClientRectOnScreen(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  // A RECT has the layout of two POINTs, so one call converts both corners; the null target means
  // the screen.
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

HWND KeyboardFocus(HWND window) {
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) {
    ThrowLastError("GetGUIThreadInfo");
  }
  return info.hwndFocus;
}

WindowInfo DescribeWindow(HWND window) {
  WindowInfo info;
  info.handle = window;
  info.class_name = WindowClass(window);
  info.text = WindowText(window);
  GetWindowRect(window, &info.screen);
  // Top-level windows keep these screen coordinates. For a child, a left top of (110,220) under a
  // parent whose client area starts at (100,200) becomes (10,20).
  info.client = info.screen;
  HWND parent = GetAncestor(window, GA_PARENT);
  if (parent != nullptr && parent != GetDesktopWindow()) {
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&info.client), 2);
  }
  info.visible = IsWindowVisible(window) != FALSE;
  info.enabled = IsWindowEnabled(window) != FALSE;
  info.style = GetWindowLongW(window, GWL_STYLE);
  info.ex_style = GetWindowLongW(window, GWL_EXSTYLE);
  info.id = GetDlgCtrlID(window);
  return info;
}

namespace {

// The class is compared first, so a window of another class is never sent the text messages, which
// can each wait 5 seconds.
bool Matches(HWND window, const WindowQuery& query) {
  if (!query.class_name.empty() && WindowClass(window) != query.class_name) return false;
  if (!query.caption.empty() && WindowText(window) != query.caption) return false;
  return true;
}

// Passed to the callback as its LPARAM. It can live on the stack of AllTopLevel because
// EnumWindows returns only after the last callback.
struct EnumState {
  DWORD process_id;
  std::vector<HWND> windows;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM param) {
  auto* state = reinterpret_cast<EnumState*>(param);
  if (WindowProcessId(window) == state->process_id && IsWindowVisible(window)) {
    state->windows.push_back(window);
  }
  // TRUE keeps the enumeration going; FALSE would end it at this window.
  return TRUE;
}

std::vector<HWND> AllTopLevel(DWORD process_id) {
  EnumState state{process_id, {}};
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&state));
  return state.windows;
}

// The coordinates are those of the client field: relative to the parent for a child, to the screen
// for a top-level window.
std::string Describe(const WindowInfo& info) {
  std::ostringstream out;
  out << info.class_name << " '" << info.text << "' (" << info.client.left << ',' << info.client.top
      << ")-(" << info.client.right << ',' << info.client.bottom << ')'
      << (info.visible ? " visible" : " hidden") << (info.enabled ? " enabled" : " disabled");
  return out.str();
}

}  // namespace

std::string Describe(const std::vector<WindowInfo>& windows) {
  std::string text;
  for (const WindowInfo& info : windows) text += "  " + Describe(info) + "\n";
  return text.empty() ? "  (none)\n" : text;
}

std::vector<HWND> TopLevelWindows(DWORD process_id, const WindowQuery& query) {
  std::vector<HWND> result;
  for (HWND window : AllTopLevel(process_id)) {
    if (Matches(window, query)) result.push_back(window);
  }
  return result;
}

HWND WaitForTopLevelWindow(DWORD process_id, const WindowQuery& query, Milliseconds timeout) {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        const std::vector<HWND> windows = TopLevelWindows(process_id, query);
        // Set anew on every poll, so a window that vanished is not kept; with several matches the
        // first one listed wins.
        found = windows.empty() ? nullptr : windows.front();
        return found != nullptr;
      },
      timeout);
  if (found != nullptr) return found;
  std::vector<WindowInfo> seen;
  // Listed without the query, so that near misses show up in the message. Hidden windows are
  // missing here too, as AllTopLevel skips them.
  for (HWND window : AllTopLevel(process_id)) seen.push_back(DescribeWindow(window));
  throw DriverError("no window of class '" + query.class_name + "' and caption '" + query.caption +
                    "' in process " + std::to_string(process_id) + " after " +
                    std::to_string(timeout.count()) + " ms; its windows:\n" + Describe(seen));
}

std::vector<WindowInfo> ChildWindows(HWND parent) {
  std::vector<WindowInfo> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(DescribeWindow(child));
  }
  return children;
}

std::vector<WindowInfo> DescendantWindows(HWND parent) {
  std::vector<WindowInfo> result;
  for (WindowInfo& child : ChildWindows(parent)) {
    // Copied before the move, since the recursion below still needs the handle.
    HWND handle = child.handle;
    // A parent goes in before its own descendants: A with child A1, then sibling B, gives A, A1,
    // B.
    result.push_back(std::move(child));
    for (WindowInfo& grandchild : DescendantWindows(handle))
      result.push_back(std::move(grandchild));
  }
  return result;
}

std::optional<WindowInfo> TryFindChild(HWND parent, const WindowQuery& query) {
  for (WindowInfo& info : DescendantWindows(parent)) {
    // Compares the text already captured instead of calling Matches, which would send messages to
    // each window again.
    if ((query.class_name.empty() || info.class_name == query.class_name) &&
        (query.caption.empty() || info.text == query.caption)) {
      return std::move(info);
    }
  }
  return std::nullopt;
}

WindowInfo FindChild(HWND parent, const WindowQuery& query) {
  if (std::optional<WindowInfo> found = TryFindChild(parent, query)) return *found;
  // The tree is walked again for this list, so it can differ from the one just searched if the
  // window is still changing.
  throw DriverError("no child of class '" + query.class_name + "' and text '" + query.caption +
                    "' in window '" + WindowText(parent) + "'; its children:\n" +
                    Describe(DescendantWindows(parent)));
}

}  // namespace e2e
