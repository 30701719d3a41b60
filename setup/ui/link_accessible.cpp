/*
 * Replaces a label's window procedure so that WM_GETOBJECT gets the link's accessible object;
 * everything else goes on to the procedure kept in a window property.
 */
#include "ui/link_accessible.h"

#include "ui/accessibility.h"

namespace setup::ui {
namespace {

// The label's own window procedure, kept while it is replaced.
constexpr wchar_t kOriginalProc[] = L"Zemrid.LinkLabel.Proc";

LRESULT CALLBACK LinkProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  const auto original = reinterpret_cast<WNDPROC>(GetPropW(window, kOriginalProc));
  if (original == nullptr) return DefWindowProcW(window, message, w, l);
  if (message == WM_GETOBJECT) {
    if (const LRESULT object = AnswerGetObject(window, w, l, kLinkKind)) return object;
  } else if (message == WM_NCDESTROY) {
    // Both are undone before the last message is passed on; the local copy still reaches the kept
    // procedure.
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    RemovePropW(window, kOriginalProc);
  }
  return CallWindowProcW(original, window, message, w, l);
}

}  // namespace

void MakeAccessibleLink(HWND label) {
  // A second replacement would store LinkProc as its own original and recurse without end.
  if (label == nullptr || GetPropW(label, kOriginalProc) != nullptr) return;
  const LONG_PTR original = GetWindowLongPtrW(label, GWLP_WNDPROC);
  // Stored before the switch, so LinkProc finds it from its first message.
  if (!SetPropW(label, kOriginalProc, reinterpret_cast<HANDLE>(original))) return;
  SetWindowLongPtrW(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LinkProc));
}

}  // namespace setup::ui
