// The standard message boxes of a process (dialog class #32770, text in the
// static control 0xFFFF): read them and answer them with a click.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "common.h"

namespace e2e {

struct MessageBoxInfo {
  HWND handle = nullptr;
  std::string caption;
  std::string text;
  std::vector<std::string> buttons;  // captions, in order
  bool icon = false;                 // an icon beside the text
};

// The message box a process shows now, if any: a visible #32770 window of the
// process that holds a static control with id 0xFFFF (folder dialogs and other
// dialogs do not count).
std::optional<MessageBoxInfo> FindMessageBox(DWORD process_id);

// Waits for one; throws DriverError after `timeout`, listing the windows seen.
MessageBoxInfo WaitForMessageBox(DWORD process_id, Milliseconds timeout);

// Clicks the box's button with this caption (real mouse input); throws
// DriverError when the box has no such button.
void PressMessageBoxButton(const MessageBoxInfo& box, const std::string& caption);

// Waits until the window is gone (destroyed or hidden).
bool WaitForWindowGone(HWND window, Milliseconds timeout);

}  // namespace e2e
