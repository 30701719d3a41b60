// Files and folders as the program's routines need them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace setup::platform {

bool FolderExists(const std::string& path);
// True for a file (not a folder); a link counts as what it is itself.
bool FileExists(const std::string& path);

// Size in bytes, 0 when the file cannot be examined.
std::int64_t FileSize(const std::string& path);

// Creates one folder level. An existing folder or a failure is not reported:
// what cannot be made shows up later, when something is put there.
void CreateFolder(const std::string& path);

// The folder of the running program: without final backslash, except at the
// root of a drive.
std::string ProgramFolder();

// The running program's own file.
std::string ProgramPath();

// The path as the system resolves it: absolute, doubled backslashes and "."
// gone. The path itself when the system cannot tell.
std::string FullPath(const std::string& path);

// True when two texts are equal as Windows compares names: without case,
// nothing else normalised.
bool SameName(const std::string& a, const std::string& b);

// Asks Windows to delete the file or empty folder when it next starts
// (administrators only). Only for paths in folders no one else can change:
// at the restart SYSTEM deletes whatever the path then names. False when the
// request could not be recorded.
bool RemoveAtRestart(const std::string& path);

// Moves a file, even a running program, to a fresh name in `folder` (on the
// same volume). The new path, or empty when it could not be moved.
std::string MoveToFreshName(const std::string& path, const std::string& folder);

// The name WriteFileAtomically writes beside the file it replaces.
inline constexpr char kReplacementSuffix[] = ".new";

// Replaces the file at path whole: the bytes go into path + ".new", are
// flushed to the disk and renamed over path, so a kill or a power cut leaves
// the old file or the new one, never a part. Only for folders no one else
// can change. Throws EPlatformError naming the file.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// Why the folder opened at path (with FILE_FLAG_OPEN_REPARSE_POINT, so the
// handle is the link itself if one is there) is not a plain folder: a link or
// junction, or no folder at all; empty when it is one.
std::string WhyNotPlainFolder(HANDLE folder, const std::string& path);

// The folder part of a path and its last name, split at the last backslash.
std::string ParentFolder(const std::string& path);
std::string LastName(const std::string& path);

// The empty folder at path, never through a link or junction at its name.
// True when it is gone, or was not there.
bool RemoveEmptyFolder(const std::string& path);

}  // namespace setup::platform
