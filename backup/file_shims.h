// The few system calls the target opener and the path queries stand on, one
// implementation per system (file_posix.cpp, file_win32.cpp). Everything that
// decides (what is refused, when a file is replaced, which folders are held)
// is written once above them, in target_opener.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "backup/file_system.h"
#include "core/unique_handle.h"

namespace backup {
namespace shim {

using TNativeHandle = core::TNativeFileTraits::Handle;

// Owns one open folder or file.
class TNode {
 public:
  TNode() = default;
  explicit TNode(TNativeHandle handle) : handle_(handle) {}

  bool IsOpen() const { return static_cast<bool>(handle_); }
  TNativeHandle Get() const { return handle_.get(); }
  TNativeHandle Release() { return handle_.release(); }

 private:
  core::TUniqueNativeFile handle_;
};

using TKind = TPathKind;

struct TAttributes {
  TKind kind = TKind::Missing;
  std::int32_t age = -1;          // last write, as a packed local date-time
  std::uint32_t permissions = 0;  // POSIX permission bits (07777); 0 on Windows
};

// Which file an open handle is, and how many names it has.
struct TIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint32_t links = 0;
};

// Why an open or create failed, as far as the caller decides on it.
enum class TFailure {
  None,
  NotFound,
  NameTaken,
  Other,
  InUse,     // another program has it open, or runs it (Windows)
  NotEmpty,  // a folder that still holds something
};

struct TOpenResult {
  TNode node;
  TFailure failure = TFailure::None;
  std::string why;  // the system's words, when failure is Other or NotFound
};

// How a refused link is named on this system.
extern const char* const kLinkNeverFollowed;

// A path as the system reads it (links followed, as for the archive or the
// destination the user named).
TAttributes PathAttributes(const std::string& path);
// The same without the cost of opening it, for a walk that decides itself
// whether to follow links. False, with why, when the system cannot tell (no
// access, a loop of links); nothing there is no failure.
bool LookAtPath(const std::string& path, bool follow_links, TAttributes& found, TIdentity& identity,
                std::string& why);
bool MakeFolder(const std::string& path);
// A path that exists or cannot be made whatever happens: "/", "C:", "C:\".
bool IsRootPath(const std::string& path);

// The folder path itself, links followed: the destination is the user's
// choice. On Windows it is held without delete sharing.
TOpenResult OpenFolderPath(const std::string& path);
// The folder name in dir, never through a link; with create, made first
// when missing. NameTaken: something other than a folder is there.
TOpenResult OpenFolderBelow(const TNode& dir, const std::string& name, bool create);
// The folder name in dir, never through a link, opened so that it can later
// be removed through RemoveHeldFolder (on Windows with the right to delete).
TOpenResult OpenRemovableFolderBelow(const TNode& dir, const std::string& name);
// Removes the empty folder held open as `folder`, named name in dir, through
// that very handle (on Windows the name goes when the handle closes, so the
// caller drops it next). NotEmpty, InUse or Other, with why, when it stays.
TFailure RemoveHeldFolder(const TNode& dir, const std::string& name, const TNode& folder,
                          std::string& why);
// The system's own path of an open folder or file, links resolved; empty when
// the system cannot tell.
std::string FinalPath(const TNode& node);
// What is at name in dir, links not followed.
TAttributes AttributesBelow(const TNode& dir, const std::string& name);
// A new file at name in dir, open for writing; NameTaken when anything is
// there already (a link, a file, a folder), which is then left as it is.
TOpenResult CreateFileBelow(const TNode& dir, const std::string& name);
// Which file is at name in dir, without following a link or opening it for
// reading or writing.
bool IdentifyBelow(const TNode& dir, const std::string& name, TIdentity& identity,
                   std::string& why);
// Removes the name itself (never what a link points to). True when it is
// gone, also when it was gone already.
bool RemoveBelow(const TNode& dir, const std::string& name, std::string& why);
// Removes the plain file (kind File) or the empty folder (kind Folder) at
// name in dir. Anything else there (a link, a device, the other kind) is
// left as it is and refused with NameTaken. NotFound when nothing is there.
TFailure RemovePlainBelow(const TNode& dir, const std::string& name, TKind kind, std::string& why);
// Sets a file's permission bits; nothing to do on Windows.
bool SetPermissions(const TNode& file, std::uint32_t permissions, std::string& why);
// An open file, whoever owns its handle (a TFileStream).
bool Identify(TNativeHandle file, TIdentity& identity, std::string& why);
// A second handle of an open file; not open when the system refuses one.
TNode Duplicate(TNativeHandle file);

}  // namespace shim
}  // namespace backup
