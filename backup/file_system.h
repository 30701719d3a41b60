// File-system queries and folder creation used by the archive engine.
// Paths are UTF-8 in the platform's own form.
#pragma once

#include <cstdint>
#include <string>

namespace backup {

// True for an existing file; false for a folder or nothing.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// The file's last-write time as a packed local date-time; -1 when there is
// no such file.
std::int32_t FileAge(const std::string& path);

// Creates every missing folder of dir. Failures are not reported: the caller
// checks DirectoryExists afterwards. Throws EInOutError when dir is empty.
void ForceDirectories(const std::string& dir);

// Removes a file; false when it could not be removed.
bool RemoveFile(const std::string& path);

}  // namespace backup
