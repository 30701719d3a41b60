// File-system queries and folder creation used by the archive engine.
// Paths are UTF-8 in the platform's own form.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "stream.h"

namespace backup {

// True for an existing file; false for a folder or nothing.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// The file's last-write time as a packed local date-time; -1 when there is
// no such file.
std::int32_t FileAge(const std::string& path);

// FileExists and FileAge in one lookup: no value when there is no file.
std::optional<std::int32_t> ExistingFileAge(const std::string& path);

// Creates every missing folder of dir. Failures are not reported: the caller
// checks DirectoryExists afterwards. Throws EInOutError when dir is empty.
void ForceDirectories(const std::string& dir);

// TTargetOpener::Open opens the file base + below to restore into (fmCreate: created or
// replaced; fmOpenWrite: an existing file, to append to) without ever
// writing through a link. Nothing below base is followed: a symbolic link or
// junction as any folder of below, or at the file's own place, makes the file
// refused, and so does anything that is not a plain file there (a device, a
// FIFO, a folder). base itself is the caller's choice and may be a link.
// With fmCreate the missing folders of below are created (0755 less the
// umask on POSIX) and a new file gets 0644 less the umask; a replaced file
// keeps its permissions but loses setuid and setgid. With an empty base
// there is no boundary: below is the whole path and only the file's own
// name is opened without following a link. Throws EFCreateError (fmCreate)
// or EFOpenError naming the file and saying why it was refused; the restore
// engine turns that into error code 1 for a new file.
// Made for one file after another: the folders of the last target stay open (and so, on Windows,
// cannot be renamed or deleted), so the next file in the same folder is opened without walking
// there again.
class TTargetOpener {
 public:
  TTargetOpener();
  ~TTargetOpener();
  TTargetOpener(const TTargetOpener&) = delete;
  TTargetOpener& operator=(const TTargetOpener&) = delete;

  std::unique_ptr<TFileStream> Open(const std::string& base, const std::string& below,
                                    TFileMode mode);

 private:
  struct TOpenFolders;
  std::unique_ptr<TOpenFolders> folders_;
};

// Removes a file; false when it could not be removed.
bool RemoveFile(const std::string& path);

}  // namespace backup
