// Files and folders on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "backup/dos_date.h"
#include "backup/exceptions.h"
#include "backup/file_shims.h"
#include "backup/file_system.h"
#include "backup/path_rules.h"
#include "backup/stream.h"

namespace backup {

TFileStream::TFileStream(const std::string& path, TFileMode mode) : path_(path) {
  int flags = O_RDONLY;
  if (mode == TFileMode::fmOpenWrite) flags = O_WRONLY;
  if (mode == TFileMode::fmCreate) flags = O_WRONLY | O_CREAT | O_TRUNC;
  // O_NOFOLLOW refuses a link as the last part of the path; links in the folders leading to it are
  // still followed.
  if (mode == TFileMode::fmOpenReadPlainFile) flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK;
  handle_.reset(::open(path.c_str(), flags | O_CLOEXEC, 0644));
  if (!handle_) {
    // Saved at once, since later calls may change errno before the message is built.
    const int error = errno;
    if (mode == TFileMode::fmOpenReadPlainFile && error == ELOOP) {
      ThrowOpenError(path, mode, "It is a symbolic link, which is followed only when asked");
    }
    ThrowOpenError(path, mode, std::strerror(error));
  }
  if (mode == TFileMode::fmOpenReadPlainFile) {
    // O_NONBLOCK kept the open from waiting on a FIFO or device; a plain
    // file's reads never wait, so it is left set.
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file checked is the one that will be
    // read even if the name is replaced meanwhile.
    if (::fstat(handle_.get(), &st) != 0) ThrowOpenError(path, mode, std::strerror(errno));
    if (!S_ISREG(st.st_mode)) ThrowOpenError(path, mode, "It is not a plain file");
  }
}

TFileStream::TFileStream(std::string path, Handle handle)
    : path_(std::move(path)), handle_(handle) {}

// Keeps reading until count bytes are in, as one system call may deliver fewer. A short result
// therefore means the end of the file: with 100 bytes left and 300 asked for, it returns 100.
std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(handle_.get(), static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A failing medium must not pass for the end of the file.
    if (n < 0) throw EReadError();
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Unlike Read, a failure does not throw: the count written so far is returned, so the caller must
// compare it with count to notice a full disk.
std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(handle_.get(), static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Returns the new position from the start of the file, or -1 when the system refuses the move.
std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  int whence = SEEK_SET;
  if (origin == TSeekOrigin::soCurrent) whence = SEEK_CUR;
  if (origin == TSeekOrigin::soEnd) whence = SEEK_END;
  return ::lseek(handle_.get(), static_cast<off_t>(offset), whence);
}

// Sets both the access and the modification time to the local moment that packed names. A value
// that does not unpack to a real date, such as 0, returns false and leaves the file's times alone.
bool TFileStream::SetDate(std::int32_t packed) {
  const std::optional<TDateTimeFields> f = UnpackDateTime(packed);
  if (!f) return false;
  const std::optional<std::time_t> t = LocalTimeToTime(*f);
  if (!t) return false;
  const struct timespec times[2] = {{*t, 0}, {*t, 0}};
  return ::futimens(handle_.get(), times) == 0;
}

TFileFacts TFileStream::Facts() const {
  struct stat st {};
  if (::fstat(handle_.get(), &st) != 0) throw EReadError();
  return {static_cast<std::int64_t>(st.st_size), PackLocalTime(st.st_mtime)};
}

namespace shim {

const char* const kLinkNeverFollowed = "is a symbolic link, which is never followed";

namespace {

// Link can come out only when the caller's stat call did not follow links. The mask 07777 keeps
// the set-user-ID, set-group-ID and sticky bits along with the ordinary permissions.
TAttributes FromStat(const struct stat& st) {
  TAttributes found;
  if (S_ISREG(st.st_mode)) {
    found.kind = TKind::File;
  } else if (S_ISDIR(st.st_mode)) {
    found.kind = TKind::Folder;
  } else if (S_ISLNK(st.st_mode)) {
    found.kind = TKind::Link;
  } else {
    found.kind = TKind::Other;
  }
  found.age = PackLocalTime(st.st_mtime);
  found.permissions = st.st_mode & 07777;
  return found;
}

// Device and inode number together tell whether two names or handles lead to the same file; links
// is the number of hard links to it.
TIdentity IdentityOf(const struct stat& st) {
  TIdentity identity;
  identity.volume = static_cast<std::uint64_t>(st.st_dev);
  identity.index = static_cast<std::uint64_t>(st.st_ino);
  identity.links = static_cast<std::uint32_t>(st.st_nlink);
  return identity;
}

TOpenResult Failed(int error) {
  TOpenResult result;
  result.failure = error == ENOENT   ? TFailure::NotFound
                   : error == EEXIST ? TFailure::NameTaken
                                     : TFailure::Other;
  result.why = std::strerror(error);
  return result;
}

// Reads errno when fd is negative, so it must receive the result of the open directly, with no
// other call in between.
TOpenResult Opened(int fd) {
  if (fd < 0) return Failed(errno);
  TOpenResult result;
  result.node = TNode(fd);
  return result;
}

// name should be a single component, because O_NOFOLLOW covers the last one only. O_DIRECTORY
// makes the open fail on anything but a folder.
int OpenFolderAt(int dir, const std::string& name) {
  return ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

// Follows links, so the kind is that of the target. Any failure, a dangling link included, gives
// default attributes.
TAttributes PathAttributes(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return TAttributes();
  return FromStat(st);
}

// Finding nothing is an answer, not a failure: it returns true with default attributes and leaves
// identity as it was. ENOTDIR counts as nothing there too, since a parent in the path is then not
// a folder. Only other errors return false and fill why.
bool LookAtPath(const std::string& path, bool follow_links, TAttributes& found, TIdentity& identity,
                std::string& why) {
  struct stat st {};
  const int status = follow_links ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (status != 0) {
    found = TAttributes();
    if (errno == ENOENT || errno == ENOTDIR) return true;
    why = std::strerror(errno);
    return false;
  }
  found = FromStat(st);
  identity = IdentityOf(st);
  return true;
}

// Makes the last folder of the path only, so its parent must exist. A folder that is already there
// also gives false.
bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }

bool IsRootPath(const std::string& path) { return path == "/"; }

// A link at path is followed here, unlike in OpenFolderBelow.
TOpenResult OpenFolderPath(const std::string& path) {
  return Opened(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// O_NOFOLLOW makes a link there fail instead of leading elsewhere.
TOpenResult OpenFolderBelow(const TNode& dir, const std::string& name, bool create) {
  int fd = OpenFolderAt(dir.Get(), name);
  if (fd < 0 && errno == ENOENT && create) {
    // Someone else making it at the same moment is as good.
    if (::mkdirat(dir.Get(), name.c_str(), 0755) != 0 && errno != EEXIST) return Failed(errno);
    // Opened again because mkdirat returns no descriptor. If something other than a folder took
    // the name in between, this open fails and Opened reports it.
    fd = OpenFolderAt(dir.Get(), name);
  }
  return Opened(fd);
}

// Needs no special access here, as removal goes through the parent folder and the name.
TOpenResult OpenRemovableFolderBelow(const TNode& dir, const std::string& name) {
  return OpenFolderBelow(dir, name, false);
}

// POSIX removes by name only: the name must still be the folder held.
TFailure RemoveHeldFolder(const TNode& dir, const std::string& name, const TNode& folder,
                          std::string& why) {
  TIdentity held{};
  TIdentity named{};
  if (!Identify(folder.Get(), held, why) || !IdentifyBelow(dir, name, named, why)) {
    return TFailure::Other;
  }
  // Inode numbers are unique within one device only, so both parts must match.
  if (held.volume != named.volume || held.index != named.index) {
    why = "It was replaced since it was opened";
    return TFailure::Other;
  }
  return RemovePlainBelow(dir, name, TKind::Folder, why);
}

// Asks the /proc file system where the descriptor leads now; without /proc the result is empty.
// readlink cuts a long path off silently, so a completely filled buffer is treated as a failure
// too.
std::string FinalPath(const TNode& node) {
  const std::string link = "/proc/self/fd/" + std::to_string(node.Get());
  char buffer[4096];
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return std::string();
  return std::string(buffer, static_cast<std::size_t>(n));
}

// Describes a link at the name as a link, not its target. Any error gives default attributes, the
// same as an absent name.
TAttributes AttributesBelow(const TNode& dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return TAttributes();
  return FromStat(st);
}

// O_EXCL with O_NOFOLLOW: whatever is at the name (a dangling link included)
// makes the create fail, and nothing that was there is opened.
TOpenResult CreateFileBelow(const TNode& dir, const std::string& name) {
  return Opened(::openat(dir.Get(), name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
}

bool IdentifyBelow(const TNode& dir, const std::string& name, TIdentity& identity,
                   std::string& why) {
  struct stat st {};
  if (::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    why = std::strerror(errno);
    return false;
  }
  identity = IdentityOf(st);
  return true;
}

// A name that is already gone counts as removed. With flags 0 this does not remove folders.
bool RemoveBelow(const TNode& dir, const std::string& name, std::string& why) {
  if (::unlinkat(dir.Get(), name.c_str(), 0) == 0 || errno == ENOENT) return true;
  why = std::strerror(errno);
  return false;
}

// The kind is checked first, so a link at the name is never removed; one put
// there in between is removed itself, never what it points to.
TFailure RemovePlainBelow(const TNode& dir, const std::string& name, TKind kind, std::string& why) {
  struct stat st {};
  if (::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    why = std::strerror(errno);
    return errno == ENOENT ? TFailure::NotFound : TFailure::Other;
  }
  if (FromStat(st).kind != kind) {
    why = kind == TKind::Folder ? "It is not a folder" : "It is not a plain file";
    return TFailure::NameTaken;
  }
  // AT_REMOVEDIR makes unlinkat act as rmdir, which refuses a folder that still has entries.
  if (::unlinkat(dir.Get(), name.c_str(), kind == TKind::Folder ? AT_REMOVEDIR : 0) == 0) {
    return TFailure::None;
  }
  why = std::strerror(errno);
  if (errno == ENOENT) return TFailure::NotFound;
  // POSIX lets a system report a folder that is not empty with either code.
  if (errno == ENOTEMPTY || errno == EEXIST) return TFailure::NotEmpty;
  if (errno == EBUSY) return TFailure::InUse;
  return TFailure::Other;
}

// fchmod sets the bits exactly as given, whereas the mode passed when a file is created is reduced
// by the process's umask.
bool SetPermissions(const TNode& file, std::uint32_t permissions, std::string& why) {
  if (::fchmod(file.Get(), static_cast<mode_t>(permissions)) == 0) return true;
  why = std::strerror(errno);
  return false;
}

// Goes by the open descriptor, so the answer holds even after the file is renamed or its name is
// reused.
bool Identify(TNativeHandle file, TIdentity& identity, std::string& why) {
  struct stat st {};
  if (::fstat(file, &st) != 0) {
    why = std::strerror(errno);
    return false;
  }
  identity = IdentityOf(st);
  return true;
}

// The copy shares its file position with the original, so reading or seeking through one moves the
// other. It is closed on exec, like the handles opened above.
TNode Duplicate(TNativeHandle file) { return TNode(::fcntl(file, F_DUPFD_CLOEXEC, 0)); }

}  // namespace shim

// Returns false when nothing is at the path, where shim::RemoveBelow would report success. A link
// is removed itself, not its target.
bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace backup
