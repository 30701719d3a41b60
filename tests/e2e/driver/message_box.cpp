#include "message_box.h"

#include "input.h"
#include "window_tree.h"

namespace e2e {

namespace {

constexpr int kMessageTextId = 0xFFFF;

std::optional<MessageBoxInfo> Read(HWND dialog) {
  HWND text = GetDlgItem(dialog, kMessageTextId);
  if (text == nullptr) return std::nullopt;
  MessageBoxInfo box;
  box.handle = dialog;
  box.caption = WindowText(dialog);
  box.text = WindowText(text);
  for (const WindowInfo& child : ChildWindows(dialog)) {
    if (child.class_name == "Button" && child.visible) box.buttons.push_back(child.text);
    // Wine keeps the icon's control in every box, empty and of no size when
    // there is no icon.
    if (child.class_name == "Static" && child.visible && (child.style & SS_TYPEMASK) == SS_ICON &&
        !IsRectEmpty(&child.screen) && SendMessageW(child.handle, STM_GETICON, 0, 0) != 0) {
      box.icon = true;
    }
  }
  return box;
}

}  // namespace

std::optional<MessageBoxInfo> FindMessageBox(DWORD process_id) {
  for (HWND window : TopLevelWindows(process_id, WindowQuery{"#32770", ""})) {
    if (std::optional<MessageBoxInfo> box = Read(window)) return box;
  }
  return std::nullopt;
}

MessageBoxInfo WaitForMessageBox(DWORD process_id, Milliseconds timeout) {
  std::optional<MessageBoxInfo> box;
  WaitUntil(
      [&] {
        box = FindMessageBox(process_id);
        return box.has_value();
      },
      timeout);
  if (box) return *box;
  std::vector<WindowInfo> seen;
  for (HWND window : TopLevelWindows(process_id)) seen.push_back(DescribeWindow(window));
  throw DriverError("no message box in process " + std::to_string(process_id) + " after " +
                    std::to_string(timeout.count()) + " ms; its windows:\n" + Describe(seen));
}

void PressMessageBoxButton(const MessageBoxInfo& box, const std::string& caption) {
  for (const WindowInfo& child : ChildWindows(box.handle)) {
    // Buttons of message boxes may carry an accelerator ("&OK").
    std::string plain;
    for (char c : child.text) {
      if (c != '&') plain.push_back(c);
    }
    if (child.class_name == "Button" && child.visible && plain == caption) {
      Click(child.handle);
      return;
    }
  }
  throw DriverError("message box '" + box.caption + "' has no button '" + caption + "'");
}

bool WaitForWindowGone(HWND window, Milliseconds timeout) {
  return WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeout);
}

}  // namespace e2e
