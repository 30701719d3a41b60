// Files and folders as the program's routines need them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace setup::platform {

bool FolderExists(const std::string& path);

// Size in bytes, 0 when the file cannot be examined.
std::int64_t FileSize(const std::string& path);

// Creates one folder level. An existing folder or a failure is not reported:
// what cannot be made shows up later, when something is put there.
void CreateFolder(const std::string& path);

// The folder of the running program: without final backslash, except at the
// root of a drive.
std::string ProgramFolder();

}  // namespace setup::platform
