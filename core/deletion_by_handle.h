// Deleting a file or folder through a handle that is already open, so the
// name deleted is the one that was checked, never one swapped in since.
#pragma once

#ifndef _WIN32
#error "core/deletion_by_handle.h is for Windows only"
#endif

#include <windows.h>

namespace core {

// When the name goes: at once (POSIX semantics, Windows 10), so a new file
// can be made there while another program still holds the old one; or when
// the last handle closes, as on every Windows.
enum class TNameRelease { AtOnce, AtClose };

// Whether a read-only file is deleted all the same (Windows 10) or refused.
enum class TReadOnly { Keep, Ignore };

// Marks what handle (opened with DELETE access) names for deletion. Where the
// system lacks the Windows 10 way, the plain way is taken: the name goes at
// close and a read-only file is refused. False, with GetLastError set, when
// the system refuses.
bool DeleteByHandle(HANDLE handle, TNameRelease release, TReadOnly read_only);

}  // namespace core
