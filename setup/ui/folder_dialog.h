// The folder-selection dialog of the folder button.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace setup::ui {

// The folder-selection dialog ("Select Directory"), starting at start (or at
// the current folder when start does not exist). The chosen folder has no
// final backslash except at a drive root; empty when cancelled.
std::optional<std::string> SelectDirectory(HWND owner, const std::string& start);

}  // namespace setup::ui
