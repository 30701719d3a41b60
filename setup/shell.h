// The shell services the window uses: opening documents and addresses, the
// folder-selection dialog, and the program's own folder.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace setup {

// Opens a document or address with the shell's "open" verb, shown normally.
// setup.exe runs elevated, so the desktop shell is asked to open it as the
// signed-in user; only where no desktop shell answers is it opened from here.
// The result is not examined: a missing handler is the user's business.
void ShellOpen(const std::string& target);

// The folder-selection dialog ("Select Directory"), starting at start (or at
// the current folder when start does not exist). The chosen folder has no
// final backslash except at a drive root; empty when cancelled.
std::optional<std::string> SelectDirectory(HWND owner, const std::string& start);

// Creates one folder level. An existing folder or a failure is not reported:
// what cannot be made shows up later, when something is put there.
void CreateFolder(const std::string& path);

// The folder of the running program: without final backslash, except at the
// root of a drive.
std::string ProgramFolder();

}  // namespace setup
