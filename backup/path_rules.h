// Path arithmetic of the archive engine: folders end in a delimiter, paths
// are joined by concatenation, and names stored in archives are turned into
// target paths that can never leave the destination folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The rules of Windows' names that TargetPath applies.
#include "backup/windows_names.h"

namespace backup {

// The separator the engine appends; Windows also takes '/', and on Linux a
// stored backslash becomes '/'.
#ifdef _WIN32
inline constexpr char kPathDelim = '\\';
#else
inline constexpr char kPathDelim = '/';
#endif

// A folder path with a final delimiter; empty stays empty.
std::string IncludeTrailingDelimiter(const std::string& dir);
std::string ExcludeTrailingDelimiter(const std::string& dir);

// Up to and including the last delimiter (on Windows also a drive colon).
std::string ExtractFilePath(const std::string& path);

// The names between the delimiters of a path; empty ones (doubled
// delimiters) are left out, as the system skips them.
std::vector<std::string> SplitPath(const std::string& path);

// Replaces the extension (from the last '.' of the file-name part) or adds it.
std::string ChangeFileExt(const std::string& path, const std::string& ext);

// Where a stored name (raw Windows-1254 bytes) is restored.
//   dest_dir empty:  the stored name itself.
//   full_path:       dest_dir + the stored name without its 3-byte drive
//                    prefix, keeping the stored folders.
//   otherwise:       dest_dir + the text after the last '\', '/' or ':'.
// dest_dir must already end in a delimiter (or be empty). The result is UTF-8
// in the platform's form. Empty when the name would put the file outside
// dest_dir or somewhere other than it seems: a ".." folder, a kept part that
// ends in a dot or a space (Windows trims them, so ". ." is ".." and "a." is
// "a"), a kept part that is a device name of Windows (IsStoredDeviceName:
// "nul.txt", "Con", "COM1 .log", "conin$.txt"),
// a colon in a kept folder or file name, a NUL byte, or an empty file name.
// The rules are the same on every system, so an archive restores alike
// everywhere. Kept parts are the file name, the folders with full_path, and
// every part of the stored name when dest_dir is empty.
std::optional<std::string> TargetPath(const std::string& dest_dir, const std::string& stored_name,
                                      bool full_path);

}  // namespace backup
