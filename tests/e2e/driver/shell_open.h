// Observing the shell's "open" requests of the program under test: a recorder
// program is registered as the handler, and it logs what it was asked to open.
// Wine 8's HKEY_CLASSES_ROOT does not merge HKCU\Software\Classes, so the
// handler goes under HKLM\Software\Classes (of the throwaway prefix only).
#pragma once

#include <string>
#include <vector>

#include "common.h"
#include "process.h"

namespace e2e {

// Makes `recorder` (Windows path of open_recorder.exe) the "open" command of
// a URL scheme such as "http": "<recorder>" "%1".
void RegisterOpenRecorderForScheme(const std::string& recorder, const std::string& scheme);
// ... and of a file type such as ".rtf" (through a program id of its own).
void RegisterOpenRecorderForExtension(const std::string& recorder, const std::string& extension);

// The lines the recorder has written so far (what was opened, in order).
std::vector<std::string> OpenedSoFar();
// Waits until at least `count` lines are there; returns them all (fewer after
// the timeout).
std::vector<std::string> WaitForOpened(std::size_t count, Milliseconds timeout);
// Deletes the log.
void ClearOpened();

// Opens a document as a double click in Explorer does (ShellExecuteExW with
// the type's default verb); the started program inherits the caller's
// environment. Returns that program; throws DriverError when the shell starts
// none.
Process OpenThroughShell(const std::string& path);

}  // namespace e2e
