/*
 * Operates a folder dialog that belongs to another process by sending messages to its tree view.
 * WaitFor finds the two windows and builds the object, which keeps a process handle for memory
 * access. FindItem walks a path with Children, which expands an item and lists what is below it,
 * and ItemText, which fetches a label through memory in the dialog's process. Choose and ItemNames
 * rest on that walk. PressOk and PressCancel close the dialog, so the other methods must be called
 * before them.
 */
#include "folder_dialog.h"

#include <deque>

#include "core/utf8.h"
#include "handles.h"
#include "input.h"
#include "message_box.h"
#include "window_tree.h"

namespace e2e {

namespace {

constexpr int kTextCapacity = 520;  // characters of an item text

// Ordinal comparison ignores case without depending on the user's locale; it works on UTF-16,
// hence the widening.
bool SameName(const std::string& a, const std::string& b) {
  const std::wstring wa = core::Widen(a);
  const std::wstring wb = core::Widen(b);
  return CompareStringOrdinal(wa.c_str(), -1, wb.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// Empty parts are dropped, so "C:\" gives just "C:", and "C:\a\\b\" gives "C:", "a", "b".
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

// Drives show as "C:", "C:\" or "Label (C:)" depending on the system.
bool IsDriveItem(const std::string& text, const std::string& drive) {
  if (SameName(text, drive) || SameName(text, drive + "\\")) return true;
  const std::string suffix = "(" + drive + ")";
  // For "System (C:)" the last 4 of 11 characters are compared with "(C:)". The length test comes
  // first because the unsigned subtraction would wrap for a shorter text.
  return text.size() >= suffix.size() && SameName(text.substr(text.size() - suffix.size()), suffix);
}

std::string Join(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "'" : ", '") + name + "'";
  return text.empty() ? "(none)" : text;
}

}  // namespace

// Allocating in the other process needs PROCESS_VM_OPERATION, and copying the request and the
// answer needs the write and read rights.
FolderDialog::FolderDialog(HWND dialog, HWND tree, DWORD process_id)
    : dialog_(dialog),
      tree_(tree),
      process_(OpenProcess(
          PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
          FALSE, process_id)) {
  if (!process_) ThrowLastError("OpenProcess for the folder dialog");
}

FolderDialog FolderDialog::WaitFor(DWORD process_id, Milliseconds timeout) {
  HWND dialog = nullptr;
  HWND tree = nullptr;
  // The outcome is read from `dialog`, which is set together with `tree` and only when a visible
  // dialog holds a tree view.
  WaitUntil(
      [&] {
        for (HWND window : TopLevelWindows(process_id, WindowQuery{"#32770", ""})) {
          // Shown only once it has initialised (and selected its starting
          // folder): reading its tree before that races with its filling.
          if (!IsWindowVisible(window)) continue;
          if (std::optional<WindowInfo> found = TryFindChild(window, {WC_TREEVIEWA, ""})) {
            dialog = window;
            tree = found->handle;
            return true;
          }
        }
        return false;
      },
      timeout);
  if (dialog == nullptr) {
    // The windows present at the timeout go into the message, to show what the process displayed
    // instead.
    std::vector<WindowInfo> seen;
    for (HWND window : TopLevelWindows(process_id)) seen.push_back(DescribeWindow(window));
    throw DriverError("no folder dialog in process " + std::to_string(process_id) + " after " +
                      std::to_string(timeout.count()) + " ms; its windows:\n" + Describe(seen));
  }
  // A round trip: the dialog is in its own message loop, done with its start.
  DWORD_PTR result = 0;
  SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(timeout.count()),
                      &result);
  return FolderDialog(dialog, tree, process_id);
}

std::string FolderDialog::Caption() const { return WindowText(dialog_); }

std::vector<std::string> FolderDialog::Texts() const {
  std::vector<std::string> texts;
  for (const WindowInfo& child : ChildWindows(dialog_)) {
    // Hidden and empty labels are left out.
    if (child.class_name == "Static" && child.visible && !child.text.empty()) {
      texts.push_back(child.text);
    }
  }
  return texts;
}

std::string FolderDialog::ItemText(HTREEITEM item) const {
  // TVM_GETITEMW carries a pointer that the system does not translate between processes, so the
  // request must live in the dialog's address space. One block holds the TVITEMW followed by 520
  // wide characters (1040 bytes). The structure has this program's layout, so both processes must
  // have the same pointer size.
  RemoteMemory remote(process_.get(), sizeof(TVITEMW) + kTextCapacity * sizeof(wchar_t));
  if (!remote) ThrowLastError("VirtualAllocEx in the folder dialog's process");
  auto* base = static_cast<char*>(remote.Get());
  wchar_t* remote_text = reinterpret_cast<wchar_t*>(base + sizeof(TVITEMW));

  TVITEMW request{};
  request.mask = TVIF_TEXT | TVIF_HANDLE;
  request.hItem = item;
  request.pszText = remote_text;
  request.cchTextMax = kTextCapacity;
  // The remote buffer starts as an empty string, in case the control writes no text.
  const wchar_t nothing = L'\0';
  if (!WriteProcessMemory(process_.get(), base, &request, sizeof(request), nullptr) ||
      !WriteProcessMemory(process_.get(), remote_text, &nothing, sizeof(nothing), nullptr)) {
    ThrowLastError("WriteProcessMemory");
  }
  // SendMessageW returns only after the control has handled the request, so the answer can be read
  // at once; `remote` must stay alive until the text has been copied.
  SendMessageW(tree_, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(base));
  // The control may point pszText at its own copy instead of filling ours.
  TVITEMW answer{};
  if (!ReadProcessMemory(process_.get(), base, &answer, sizeof(answer), nullptr)) {
    ThrowLastError("ReadProcessMemory");
  }
  std::wstring text(kTextCapacity, L'\0');
  if (!ReadProcessMemory(process_.get(), answer.pszText, text.data(),
                         kTextCapacity * sizeof(wchar_t), nullptr)) {
    ThrowLastError("ReadProcessMemory (item text)");
  }
  // The whole buffer was copied whatever the text's length; this cuts it at the terminator, or
  // keeps all 520 characters if there is none.
  text.resize(wcsnlen(text.c_str(), kTextCapacity));
  return core::Narrow(text);
}

std::vector<HTREEITEM> FolderDialog::Children(HTREEITEM item) const {
  // Folders fill their children when they are expanded (TVN_ITEMEXPANDING).
  if (item != nullptr) {
    // Expanding has to come before the child query below, or a folder not opened yet could appear
    // to have no children.
    SendMessageW(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
  }
  std::vector<HTREEITEM> children;
  auto next = [&](UINT relation, HTREEITEM from) {
    return reinterpret_cast<HTREEITEM>(
        SendMessageW(tree_, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(from)));
  };
  // A null item stands for the tree itself, so the walk then starts at the first root item;
  // siblings follow until the control returns null.
  for (HTREEITEM child = item == nullptr ? next(TVGN_ROOT, nullptr) : next(TVGN_CHILD, item);
       child != nullptr; child = next(TVGN_NEXT, child)) {
    children.push_back(child);
  }
  return children;
}

HTREEITEM FolderDialog::FindItem(const std::string& path) const {
  const std::vector<std::string> parts = SplitPath(path);
  // A path without any parts, such as an empty one, gives null instead of an error.
  if (parts.empty()) return nullptr;
  auto names_of = [&](const std::vector<HTREEITEM>& items) {
    std::vector<std::string> names;
    for (HTREEITEM item : items) names.push_back(ItemText(item));
    return names;
  };

  // The drive: breadth first below the root items (Desktop > My Computer > C:).
  HTREEITEM current = nullptr;
  // Each entry carries its depth: Desktop 0, My Computer 1, C: 2. Items at depth 2 are compared
  // but not expanded, which keeps the search from opening folders deep in the tree.
  std::deque<std::pair<HTREEITEM, int>> queue;
  for (HTREEITEM root : Children(nullptr)) queue.emplace_back(root, 0);
  while (!queue.empty() && current == nullptr) {
    auto [item, depth] = queue.front();
    queue.pop_front();
    if (IsDriveItem(ItemText(item), parts[0])) {
      current = item;
    } else if (depth < 2) {
      for (HTREEITEM child : Children(item)) queue.emplace_back(child, depth + 1);
    }
  }
  if (current == nullptr) {
    throw DriverError("folder dialog: no item for drive " + parts[0] +
                      "; top items: " + Join(names_of(Children(nullptr))));
  }
  // Part 0 was the drive, so "C:\" skips this loop and returns the drive item. For "C:\a\b" the
  // first pass finds "a" below the drive and the second finds "b" below "a".
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::vector<HTREEITEM> children = Children(current);
    HTREEITEM match = nullptr;
    for (HTREEITEM child : children) {
      if (SameName(ItemText(child), parts[i])) {
        match = child;
        break;
      }
    }
    if (match == nullptr) {
      // Names the part that failed and lists its siblings, so a misspelt or missing folder shows
      // in the test's output.
      throw DriverError("folder dialog: no item '" + parts[i] + "' in " + parts[i - 1] + " (path " +
                        path + "); items there: " + Join(names_of(children)));
    }
    current = match;
  }
  return current;
}

std::vector<std::string> FolderDialog::ItemNames(const std::string& path) {
  std::vector<std::string> names;
  // An empty path skips FindItem, since null already means the top items to Children.
  for (HTREEITEM item : Children(path.empty() ? nullptr : FindItem(path))) {
    names.push_back(ItemText(item));
  }
  return names;
}

void FolderDialog::Choose(const std::string& path) {
  HTREEITEM item = FindItem(path);
  SendMessageW(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
  SendMessageW(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  // The selection is read back because the dialog can refuse the change.
  const auto caret =
      reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (caret != item) throw DriverError("folder dialog: could not select " + path);
}

std::string FolderDialog::SelectedItemText() const {
  const auto caret =
      reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0));
  return caret == nullptr ? std::string() : ItemText(caret);
}

std::vector<std::string> FolderDialog::SelectedItemPath() const {
  std::deque<std::string> names;
  // The walk goes upwards from the selected item, and adding each text at the front turns the
  // order round: "windows", "(C:)", "Desktop" comes out with "Desktop" first.
  for (auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree_, TVM_GETNEXTITEM, TVGN_CARET, 0));
       item != nullptr; item = reinterpret_cast<HTREEITEM>(SendMessageW(
                            tree_, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)))) {
    names.push_front(ItemText(item));
  }
  return std::vector<std::string>(names.begin(), names.end());
}

void FolderDialog::PressButton(const std::string& caption) {
  const WindowInfo button = FindChild(dialog_, {"Button", caption});
  Click(button.handle);
  // Waiting here means that a caller can rely on the dialog being gone on return; if it is still
  // there after 10 seconds, the step fails.
  if (!WaitForWindowGone(dialog_, Milliseconds(10000))) {
    throw DriverError("folder dialog did not close after '" + caption + "'");
  }
}

void FolderDialog::PressOk() { PressButton("OK"); }
void FolderDialog::PressCancel() { PressButton("Cancel"); }

}  // namespace e2e
