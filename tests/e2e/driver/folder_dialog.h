// The shell's folder dialog (SHBrowseForFolderW: a #32770 dialog with a
// SysTreeView32 and no edit box) as shown by another process. A folder is
// chosen by walking the tree: the items are read through memory allocated in
// the dialog's process, expanded as the user's clicks on "+" would, and the
// target item is selected, which notifies the dialog as a click on it does.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "common.h"
#include "core/win32_handles.h"

namespace e2e {

class FolderDialog {
 public:
  // Waits for a visible #32770 window of the process that holds a
  // SysTreeView32; throws DriverError after `timeout`.
  static FolderDialog WaitFor(DWORD process_id, Milliseconds timeout);

  HWND Handle() const { return dialog_; }
  std::string Caption() const;
  // Texts of the dialog's static controls (the title line above the tree).
  std::vector<std::string> Texts() const;

  // Selects the tree item of a folder given as a Windows path ("C:\",
  // "C:\Program Files", "D:\a\b"): finds the drive under the tree's root
  // items, then each folder by its name (case-insensitive). Throws DriverError
  // naming the part of the path that has no item, with the items that exist.
  void Choose(const std::string& path);

  // The text of the selected item.
  std::string SelectedItemText() const;
  // The texts of the selected item and of its parents, from the top item down
  // ("Desktop", ..., "(C:)", "windows"); empty when nothing is selected.
  std::vector<std::string> SelectedItemPath() const;
  // The names of the children of the item at `path` ("" for the top items).
  std::vector<std::string> ItemNames(const std::string& path);

  // Clicks "OK" or "Cancel" with the mouse and waits until the dialog closes.
  void PressOk();
  void PressCancel();

 private:
  FolderDialog(HWND dialog, HWND tree, DWORD process_id);

  std::string ItemText(HTREEITEM item) const;
  std::vector<HTREEITEM> Children(HTREEITEM item) const;
  HTREEITEM FindItem(const std::string& path) const;
  void PressButton(const std::string& caption);

  HWND dialog_;
  HWND tree_;
  core::TUniqueHandle process_;
};

}  // namespace e2e
