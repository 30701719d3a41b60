/*
 * Builds the accessible object that a screen reader receives for a control the program draws
 * itself. AnswerGetObject asks the system for the window's standard client object, wraps it in a
 * TControlAccessible and hands the wrapper out as the reply to WM_GETOBJECT. The wrapper answers
 * name, role, state, value, shortcut and action from the caption and a TAccessibleKind, and
 * forwards place, parent and navigation to the standard object. Each kind is a table of constants
 * and function pointers, so push buttons and links share one class. A client may keep the object
 * longer than the window lives, hence the IsWindow checks.
 */
#include "ui/accessibility.h"

#include <new>
#include <string>

#include "core/win32_handles.h"
#include "platform/window_text.h"
#include "ui/oleacc_library.h"

namespace setup::ui {
namespace {

// The controls have no inner elements, so a child id such as 1, or a variant of another type, is
// refused by the methods that test this.
bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// Hands the text out as a BSTR that the caller must free. Empty text gives a null string and
// S_FALSE, which tells the client that the property has no value, as opposed to a failure.
HRESULT ReturnText(const std::wstring& text, BSTR* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (text.empty()) return S_FALSE;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The control's own object: role, name, state and default action come from the
// control; place, parent, navigation and the rest from the system's standard
// object of the same window. Calls arrive on the window's thread (the
// apartment's message loop), so the window is only read, and the action is
// posted: a click that starts the installation must not hold the caller.
// COM interfaces have no virtual destructor: Release deletes the object as its own class.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class TControlAccessible final : public IAccessible {
 public:
  // Takes over the caller's reference to the standard object and does not add one. The kind is
  // kept by reference, so it must outlive the object; the two kinds defined below are
  // namespace-scope constants.
  TControlAccessible(HWND window, const TAccessibleKind& kind, IAccessible* standard)
      : window_(window), kind_(kind), standard_(standard) {}

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // IAccessible derives from IDispatch, and that from IUnknown, in a single line, so one pointer
    // serves all three ids.
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IDispatch) || iid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is taken from the return value, because the member may not be read once the object
    // has been deleted.
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch: screen readers call IAccessible directly.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // What the control says itself.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!IsSelf(child)) return E_INVALIDARG;
    // A client can still hold the object after the window has been destroyed; it is then told that
    // the connection is gone.
    if (!IsWindow(window_)) return CO_E_OBJNOTCONNECTED;
    const std::wstring caption = platform::WindowText(window_);
    // With prefix marks, "&Install" is spoken as "Install"; without them an '&' belongs to the
    // text and stays.
    return ReturnText(kind_.PrefixMarks ? WithoutPrefixMarks(caption) : caption, name);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!IsSelf(child)) return E_INVALIDARG;
    if (role == nullptr) return E_POINTER;
    VariantInit(role);
    role->vt = VT_I4;
    role->lVal = kind_.Role;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!IsSelf(child)) return E_INVALIDARG;
    if (state == nullptr) return E_POINTER;
    if (!IsWindow(window_)) return CO_E_OBJNOTCONNECTED;
    VariantInit(state);
    state->vt = VT_I4;
    state->lVal = kind_.State(window_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (!IsSelf(child)) return E_INVALIDARG;
    return ReturnText(kind_.Action, action);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (!IsSelf(child)) return E_INVALIDARG;
    // The checks run from the permanent to the momentary: a kind with no action, a window that is
    // gone, then a control that is disabled or hidden and must not be triggered from outside. S_OK
    // means that the action was started, not that it has finished.
    if (kind_.DoAction == nullptr) return DISP_E_MEMBERNOTFOUND;
    if (!IsWindow(window_)) return CO_E_OBJNOTCONNECTED;
    if (!IsWindowEnabled(window_) || !IsWindowVisible(window_)) return E_FAIL;
    kind_.DoAction(window_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    if (!IsSelf(child)) return E_INVALIDARG;
    if (!IsWindow(window_)) return CO_E_OBJNOTCONNECTED;
    return ReturnText(kind_.PrefixMarks ? ShortcutOf(platform::WindowText(window_)) : L"",
                      shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (!IsSelf(child)) return E_INVALIDARG;
    if (!IsWindow(window_)) return CO_E_OBJNOTCONNECTED;
    return ReturnText(kind_.Value != nullptr ? kind_.Value(window_) : L"", value);
  }

  // The rest as the system says it of any window.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch** child) override {
    // With a child count of zero no id can be valid, but the out pointer is still cleared so that
    // the caller holds no stray value.
    if (child != nullptr) *child = nullptr;
    return E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return standard_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override {
    return standard_->get_accHelp(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    return standard_->get_accFocus(focus);
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return standard_->get_accSelection(selection);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    return standard_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  // Private, so the object can be neither put on the stack nor deleted from outside; Release is
  // the way to end it.
  ~TControlAccessible() { standard_->Release(); }

  // Starts at 1 for the creator, which gives that reference up at the end of AnswerGetObject.
  LONG references_ = 1;
  HWND window_;
  const TAccessibleKind& kind_;
  IAccessible* standard_;  // owned
};
#pragma GCC diagnostic pop

// Zero means visible and enabled, which PushButtonState relies on. IsWindowVisible also looks at
// the parents, so a control in a hidden window counts as invisible.
LONG CommonState(HWND window) {
  LONG state = 0;
  if (!IsWindowVisible(window)) state |= STATE_SYSTEM_INVISIBLE;
  if (!IsWindowEnabled(window)) state |= STATE_SYSTEM_UNAVAILABLE;
  return state;
}

// Collects the flags afresh at each query. An enabled, visible tab stop that has the focus gives
// FOCUSABLE 0x100000, FOCUSED 0x4 and DEFAULT 0x100, together 0x100104.
LONG PushButtonState(HWND window) {
  LONG state = CommonState(window);
  // As a system button: a disabled or hidden one cannot take the focus.
  if (state == 0 && (GetWindowLongW(window, GWL_STYLE) & WS_TABSTOP) != 0) {
    state |= STATE_SYSTEM_FOCUSABLE;
  }
  // GetFocus sees only the calling thread's focus, so this works because calls arrive on the
  // window's own thread.
  if (GetFocus() == window) {
    // Enter presses the button that has the focus: that one is the default.
    state |= STATE_SYSTEM_FOCUSED | STATE_SYSTEM_DEFAULT;
  }
  // The pressed look is known to the control alone, so its window procedure has to answer
  // BM_GETSTATE.
  if ((SendMessageW(window, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0) state |= STATE_SYSTEM_PRESSED;
  return state;
}

void PressButton(HWND window) { PostMessageW(window, BM_CLICK, 0, 0); }

LONG LinkState(HWND window) { return CommonState(window) | STATE_SYSTEM_LINKED; }

// What a click on the label does: the parent hears STN_CLICKED.
void FollowLink(HWND window) {
  // Control id in the low word, notification code in the high word and the label's handle in
  // lParam: the parent gets the same message as from a mouse click.
  PostMessageW(GetParent(window), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(window), STN_CLICKED),
               reinterpret_cast<LPARAM>(window));
}

}  // namespace

// The last field, Value, keeps its null default here and in the link kind, so get_accValue reports
// no value.
const TAccessibleKind kPushButtonKind = {ROLE_SYSTEM_PUSHBUTTON, L"Press", &PushButtonState,
                                         &PressButton, true};
// No prefix marks: labels are drawn with DT_NOPREFIX, so an '&' in them is visible text.
const TAccessibleKind kLinkKind = {ROLE_SYSTEM_LINK, L"Jump", &LinkState, &FollowLink, false};

// An lParam of 0xFFFFFFFC and its sign-extended 64-bit form both narrow to -4, which is
// OBJID_CLIENT. Every failure on the way returns 0, so the caller can fall back to the default
// handling.
LRESULT AnswerGetObject(HWND window, WPARAM w, LPARAM l, const TAccessibleKind& kind) noexcept {
  // The object id is a DWORD in lParam, sign-extended or not depending on the caller.
  if (static_cast<LONG>(static_cast<DWORD>(l)) != OBJID_CLIENT) return 0;
  const TOleaccLibrary& library = TOleaccLibrary::Get();
  IAccessible* standard = nullptr;
  if (FAILED(library.CreateStandardClient(window, &standard)) || standard == nullptr) return 0;
  // The function is noexcept, so a failed allocation must come back as null and not as an
  // exception.
  auto* object = new (std::nothrow) TControlAccessible(window, kind, standard);
  if (object == nullptr) {
    // No wrapper took the reference over, so it is given back here.
    standard->Release();
    return 0;
  }
  const LRESULT result = library.ResultFromObject(w, object);
  // If ResultFromObject failed and kept no reference, this call deletes the wrapper, and the
  // standard object is released with it.
  object->Release();  // LresultFromObject holds its own reference
  // A negative result is an error code; it becomes 0 so that it is not passed on as an object.
  return result < 0 ? 0 : result;
}

// Each '&' is dropped and the character after it copied unseen, so "Save && E&xit" becomes "Save &
// Exit". An '&' at the very end marks nothing and is kept.
std::wstring WithoutPrefixMarks(const std::wstring& caption) {
  std::wstring name;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
    name += caption[i];
  }
  return name;
}

// The first single '&' decides. In "R&&D &kit" the pair is stepped over, then "&k" gives "Alt+K".
// The loop stops one short of the end, so a final '&' yields no shortcut and caption[i + 1] stays
// in range.
std::wstring ShortcutOf(const std::wstring& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != L'&') continue;
    if (caption[i + 1] != L'&') {
      // CharUpperW converts a terminated string in place, hence the two-element buffer.
      wchar_t key[2] = {caption[i + 1], 0};
      CharUpperW(key);
      return std::wstring(L"Alt+") + key;
    }
    ++i;  // "&&" is a plain '&'
  }
  return L"";
}

void NotifyClient(DWORD event, HWND window) noexcept {
  // Names the same object and child id that AnswerGetObject and IsSelf accept, so a listener that
  // follows the event reaches the control's own object.
  NotifyWinEvent(event, window, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace setup::ui
