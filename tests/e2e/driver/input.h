// Real user input through SendInput: the mouse moves over the screen and the
// keys go to the window that has the focus, so the program sees exactly what a
// person's clicks and key presses would produce.
#pragma once

#include <windows.h>

#include "common.h"

namespace e2e {

// Brings a top-level window to the foreground and waits until it is there;
// throws DriverError when it does not get there within `timeout`.
void BringToForeground(HWND top_level, Milliseconds timeout = Milliseconds(5000));

// Moves the pointer to a point of the screen (absolute input over the virtual
// screen, normalised to 0..65535).
void MoveMouseTo(POINT screen_point);
POINT MousePosition();

// Left button down and up at a point of the screen.
void ClickAt(POINT screen_point);
void MouseDownAt(POINT screen_point);
void MouseUp();

// The cursor shown now (GetCursorInfo): the one the window under the pointer
// set; nullptr when it is hidden.
HCURSOR ShownCursor();

// The centre of a window on the screen.
POINT CentreOf(HWND window);

// Brings the window's top-level window to the foreground, then clicks the
// centre of `window`. Throws DriverError when the window is hidden or disabled
// (a user could not click it either) unless `allow_disabled`.
void Click(HWND window, bool allow_disabled = false);
// Moves the pointer over the centre of `window` without clicking.
void Hover(HWND window);

// One key pressed and released, or each half alone (VK_SPACE, VK_RETURN,
// VK_ESCAPE, VK_TAB, letters, arrows ...). Keys go to the focus window of the
// foreground window.
void PressKey(WORD virtual_key);
void KeyDown(WORD virtual_key);
void KeyUp(WORD virtual_key);

// Gives the target time to handle what was sent: SendInput has no reply, so
// this waits a moment and then for the window to answer one message.
void Settle(HWND window, Milliseconds timeout = Milliseconds(5000));

}  // namespace e2e
