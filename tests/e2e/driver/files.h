// Files of the test prefix, by Windows path (UTF-8).
#pragma once

#include <string>

#include "win32_handles.h"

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
setup::TUniqueHandle HoldFile(const std::string& path);
// Deletes the files of a folder whose names match a pattern ("*.png"); no
// error when the folder does not exist.
void DeleteFilesIn(const std::string& folder, const std::string& pattern);

}  // namespace e2e
