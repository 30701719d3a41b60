// Files of the test prefix, by Windows path (UTF-8).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/win32_handles.h"

namespace e2e {

bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// Creates the folder and its parents; throws DriverError.
void CreateFolders(const std::string& path);
// Throw DriverError.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
void CopyFileTo(const std::string& from, const std::string& to);
// No error when it does not exist.
void DeleteFileIfThere(const std::string& path);
// Keeps a file open as another program might, sharing it with no one, so that
// no one else can open it until the handle is closed. Throws DriverError.
core::TUniqueHandle HoldFile(const std::string& path);
// Deletes the files of a folder whose names match a pattern ("*.png"); no
// error when the folder does not exist.
void DeleteFilesIn(const std::string& folder, const std::string& pattern);

// One file or folder below a listed folder.
struct TreeEntry {
  std::string path;  // relative to the listed folder, backslashes between levels
  bool folder = false;
  std::int64_t size = 0;  // files only
  // The last-write time as a packed local date-time (date in the high 16 bits,
  // time in the low 16), the form archives store; files only.
  std::int32_t packed_date = 0;
};
// Everything below `folder`, depth first, sorted by name within each folder.
// Throws DriverError when the folder cannot be listed.
std::vector<TreeEntry> ListTree(const std::string& folder);

// A folder of the shell (CSIDL_DESKTOPDIRECTORY, CSIDL_STARTMENU, CSIDL_PROGRAMS...)
// of the current user, as the shell of this prefix reports it. Throws DriverError.
std::string SpecialFolderPath(int csidl);

// Makes `folder` (created if missing) the user's Desktop for the programs
// started afterwards. Wine links the Desktop of a new prefix to the Linux
// user's home, where a throwaway prefix must not leave shortcuts.
void MoveDesktopTo(const std::string& folder);

}  // namespace e2e
