// What screen readers ask of the controls the program draws itself: an
// accessible object per control, on top of the system's standard one.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <string>

namespace setup::ui {

// What a control adds to the standard accessible object of its window.
struct TAccessibleKind {
  LONG Role;                      // ROLE_SYSTEM_...
  const wchar_t* Action;          // the default action's name
  LONG (*State)(HWND window);     // STATE_SYSTEM_... as the control is now
  void (*DoAction)(HWND window);  // null: the control has no default action
  bool PrefixMarks;               // an '&' in the caption marks the keyboard shortcut
  std::wstring (*Value)(HWND window) = nullptr;  // null: no value
};

// The push-button messages a button control answers (BM_GETSTATE, BM_CLICK).
extern const TAccessibleKind kPushButtonKind;
// A label that notifies its parent (SS_NOTIFY) and opens a page when clicked.
extern const TAccessibleKind kLinkKind;

// The answer to WM_GETOBJECT for the window's client area (OBJID_CLIENT):
// the control's accessible object; 0 for any other object, or when the
// accessibility library is missing, and the caller then leaves it to
// DefWindowProc.
LRESULT AnswerGetObject(HWND window, WPARAM w, LPARAM l, const TAccessibleKind& kind) noexcept;

// The caption as a screen reader says it: without the '&' that marks the
// shortcut ("&&" is one '&').
std::wstring WithoutPrefixMarks(const std::wstring& caption);
// The shortcut a caption's '&' marks, as "Alt+K"; empty when it has none.
std::wstring ShortcutOf(const std::wstring& caption);

// Raises a WinEvent about a control's client area (a no-op without listeners).
void NotifyClient(DWORD event, HWND window) noexcept;

}  // namespace setup::ui
