// File-system queries and folder creation used by the archive engine.
// Paths are UTF-8 in the platform's own form.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backup/stream.h"

namespace backup {

// True for an existing file; false for a folder or nothing.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);

// The file's last-write time as a packed local date-time; -1 when there is
// no such file.
std::int32_t FileAge(const std::string& path);

// FileExists and FileAge in one lookup: no value when there is no file.
std::optional<std::int32_t> ExistingFileAge(const std::string& path);

// What a path names, for walks that decide themselves whether to follow links.
enum class TPathKind {
  Missing,  // nothing, or (when following) a link that leads nowhere
  File,
  Folder,
  Link,   // a symbolic link, or on Windows any reparse point (junctions too)
  Other,  // a FIFO, socket or device
};

struct TPathInfo {
  TPathKind Kind = TPathKind::Missing;
  // Together they tell one file or folder from every other on the machine
  // (device and inode; on Windows volume serial number and file index).
  std::uint64_t Volume = 0;
  std::uint64_t Index = 0;
};

// Looks at path without opening it for reading. Without follow_links a link
// is reported as a link; with it, as what it leads to. Throws EFOpenError
// naming the path when the system cannot tell (no access, a loop of links).
TPathInfo QueryPath(const std::string& path, bool follow_links);

// Creates every missing folder of dir. Failures are not reported: the caller
// checks DirectoryExists afterwards. Throws EInOutError when dir is empty.
void ForceDirectories(const std::string& dir);

// A folder opened once and held while this lives (on Windows without delete
// sharing, so no one renames or removes it meanwhile): a restore's
// destination or a removal's base is then this very folder, whatever its
// path leads to by the time a file is written or removed below it.
class THeldFolder {
 public:
  // The folder at path, links in it followed: the folder a user chose, as
  // it is now. Throws EFOpenError naming it when it cannot be opened or is
  // no folder.
  static THeldFolder OpenFollowed(const std::string& path);
  // The folder at an absolute path, opened name by name from the path's root
  // ("C:\", "\\server\share\", "/") without following a link at any name,
  // and able to remove itself (RemoveEmpty). Nothing when a name on the way
  // is missing; EFOpenError naming the path and why when a name is a link,
  // a junction or no folder, when the path is relative, or when a folder
  // cannot be opened.
  static std::optional<THeldFolder> OpenUnfollowed(const std::string& path);

  THeldFolder(THeldFolder&&) noexcept;
  THeldFolder& operator=(THeldFolder&&) noexcept;
  ~THeldFolder();

  // The folder name in this one, made when missing, never through a link at
  // its name: EFOpenError naming it when a link or anything but a folder is
  // there, or it cannot be made.
  // path: the path it is known by from now on.
  THeldFolder MakeBelow(const std::string& name, const std::string& path) const;

  // The path it was opened by.
  const std::string& Path() const;
  // Which folder is held: Kind Folder, its volume and index.
  TPathInfo Identity() const;
  // The system's own path of the folder held, links resolved; empty when the
  // system cannot tell.
  std::string FinalPath() const;

 private:
  friend class TTargetOpener;
  friend class TTargetRemover;
  struct TState;
  explicit THeldFolder(std::unique_ptr<TState> state);
  std::unique_ptr<TState> state_;
};

// Opens the files a restore writes, below a base folder, so that nothing is
// ever written through a link or into a file that was there before:
// - nothing below base is followed: a symbolic link or junction as any folder
//   on the way, or at the file's own place, makes the file refused, and so
//   does anything there that is neither a plain file nor missing (a device, a
//   FIFO, a folder). base itself is the caller's choice and is followed if it
//   is a link; with an empty base there is no boundary, and only the file's
//   own name is never followed;
// - a plain file already at the place is not written into: its name is
//   removed and a new file made, so a hard link or a file planted by someone
//   else leads nowhere. The new file belongs to the restoring user and takes
//   the replaced file's permissions without setuid, setgid, sticky and write
//   for group and others; a file that was not there gets 0644 less the umask
//   (POSIX). Missing folders are made (0755 less the umask);
// - the folders of the last target, base included, stay open and every name
//   is opened relative to its open folder, so renaming or replacing a folder
//   on the way meanwhile changes nothing (on Windows they are also held
//   without delete sharing).
// Errors throw EFCreateError (Create) or EFOpenError (Reopen) naming the file
// and saying why; the restore engine turns them into error code 1.
class TTargetOpener {
 public:
  enum class TCreate {
    Replace,  // a plain file there is replaced
    OnlyNew,  // a name taken at the moment of the create means: skip
  };

  TTargetOpener();
  ~TTargetOpener();
  TTargetOpener(const TTargetOpener&) = delete;
  TTargetOpener& operator=(const TTargetOpener&) = delete;

  // A new, empty file at base + below. Null only with OnlyNew, when the name
  // was taken. The file made before is no longer held.
  std::unique_ptr<TFileStream> Create(const std::string& base, const std::string& below,
                                      TCreate how);
  // Takes back the stream Create or Reopen handed out last, done with for
  // now, and holds it open until the next Create or the opener's end, so
  // that the file's id stays its own. Any other stream is closed.
  void Keep(std::unique_ptr<TFileStream> file);
  // Before the stream Create or Reopen handed out last goes where it may be
  // taken or replaced (a handler): a second handle of the file is held from
  // now on, so the file can be continued whatever becomes of that stream.
  void HoldSecondHandle();
  // The stream of the file Create made last, handed out again to append to
  // it: only if it was given back with Keep and the file is still at its
  // name with no other name (the same file id, one link).
  std::unique_ptr<TFileStream> Reopen(const std::string& base, const std::string& below);
  // The last-write time of what is at base + below without following a link
  // or making a folder: none when nothing is there or it is a folder.
  std::optional<std::int32_t> ExistingAge(const std::string& base, const std::string& below);
  // Targets whose base is folder's path are opened below that very folder,
  // never by the path; folder must outlive the opener.
  void UseHeldBase(const THeldFolder& folder);

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// Removes, below a base folder, what a restore made there, by the rules of
// TTargetOpener: nothing below base is followed, and only a plain file or an
// empty folder is removed; a link, a device or anything else at the name or
// on the way is left as it is. base itself is the caller's choice and held
// open (on Windows without delete sharing) while the remover lives.
class TTargetRemover {
 public:
  enum class TResult {
    Removed,
    Missing,   // nothing there, or a folder on the way is missing
    InUse,     // Windows: a running program's file, or one open without delete sharing
    NotEmpty,  // a folder that still holds something
    Refused,   // a link, a device or the other kind at the name or on the way
    Failed,    // the system's reason is in why
  };
  struct TOutcome {
    TResult Result = TResult::Removed;
    std::string Why;
  };

  // Throws EFOpenError naming base when it cannot be opened.
  explicit TTargetRemover(const std::string& base);
  // Removes below a folder already opened and checked.
  explicit TTargetRemover(THeldFolder base);
  ~TTargetRemover();
  TTargetRemover(const TTargetRemover&) = delete;
  TTargetRemover& operator=(const TTargetRemover&) = delete;

  // below: names separated by the platform's delimiters ('\\' and '/' on Windows).
  TOutcome RemoveFile(const std::string& below);
  TOutcome RemoveEmptyFolder(const std::string& below);
  // The base folder itself, when it is empty, through the handle held: only
  // for a base opened by THeldFolder::OpenUnfollowed (else Refused). The
  // remover removes nothing more afterwards.
  TOutcome RemoveBase();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// Removes a file; false when it could not be removed.
bool RemoveFile(const std::string& path);

}  // namespace backup
