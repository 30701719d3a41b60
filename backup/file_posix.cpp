// Files and folders on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "dos_date.h"
#include "exceptions.h"
#include "file_system.h"
#include "path_rules.h"
#include "stream.h"

namespace backup {
namespace {

bool StatPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

// Owns one file descriptor.
class TDescriptor {
 public:
  explicit TDescriptor(int fd) : fd_(fd) {}
  ~TDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  TDescriptor(TDescriptor&& other) noexcept : fd_(other.Release()) {}
  TDescriptor& operator=(TDescriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.Release();
    }
    return *this;
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Why opening name in dir failed, in the user's terms: a link there is the
// usual reason when the open was told not to follow one.
std::string WhyNotOpened(int dir, const std::string& name, int error) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return "\"" + name + "\" is a symbolic link, which is never followed";
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return "\"" + name + "\" is not a plain file";
  }
  return std::strerror(error);
}

int OpenFolderAt(int dir, const std::string& name) {
  return ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens (with create, after making it when missing) the folder name in dir.
// O_NOFOLLOW makes a link there fail instead of leading elsewhere.
TDescriptor OpenFolderBelow(const TDescriptor& dir, const std::string& name,
                            const std::string& path, TFileMode mode) {
  TDescriptor folder(OpenFolderAt(dir.Get(), name));
  if (!folder.IsOpen() && errno == ENOENT && mode == TFileMode::fmCreate &&
      ::mkdirat(dir.Get(), name.c_str(), 0755) == 0) {
    folder = TDescriptor(OpenFolderAt(dir.Get(), name));
  }
  if (!folder.IsOpen()) ThrowOpenError(path, mode, WhyNotOpened(dir.Get(), name, errno));
  return folder;
}

// Opens the file itself without following a link. A file made just now is a
// plain file with the default mode: nothing more to check. O_NONBLOCK keeps a
// FIFO from blocking the open until a reader comes; it is cleared again for
// the writes.
TDescriptor OpenFileBelow(int dir, const std::string& name, const std::string& path,
                          TFileMode mode) {
  if (mode == TFileMode::fmCreate) {
    TDescriptor made(
        ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (made.IsOpen()) return made;
    if (errno != EEXIST) ThrowOpenError(path, mode, WhyNotOpened(dir, name, errno));
  }
  int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  if (mode == TFileMode::fmCreate) flags |= O_CREAT | O_TRUNC;
  TDescriptor file(::openat(dir, name.c_str(), flags, 0644));
  if (!file.IsOpen()) ThrowOpenError(path, mode, WhyNotOpened(dir, name, errno));
  struct stat st {};
  if (::fstat(file.Get(), &st) != 0) ThrowOpenError(path, mode, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) ThrowOpenError(path, mode, "It is not a plain file");
  // A program file replaced as root must not keep running with its owner's rights.
  if ((st.st_mode & (S_ISUID | S_ISGID)) != 0 &&
      ::fchmod(file.Get(), st.st_mode & 07777 & ~(S_ISUID | S_ISGID)) != 0) {
    ThrowOpenError(path, mode, std::strerror(errno));
  }
  const int status = ::fcntl(file.Get(), F_GETFL);
  if (status < 0 || ::fcntl(file.Get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    ThrowOpenError(path, mode, std::strerror(errno));
  }
  return file;
}

std::int32_t PackLocalTime(std::time_t t) {
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return -1;
  return PackDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min, local.tm_sec});
}

std::tm FieldsToTm(const TDateTimeFields& f) {
  std::tm fields{};
  fields.tm_year = f.Year - 1900;
  fields.tm_mon = f.Month - 1;
  fields.tm_mday = f.Day;
  fields.tm_hour = f.Hour;
  fields.tm_min = f.Minute;
  fields.tm_sec = f.Second;
  return fields;
}

bool SameFields(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday &&
         a.tm_hour == b.tm_hour && a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

long UtcOffsetAt(std::time_t t) {
  std::tm local{};
  return localtime_r(&t, &local) != nullptr ? local.tm_gmtoff : 0;
}

// The moment a local date-time names. mktime gives it, but looks at the zone
// file again on every call, a system call for every file restored; localtime_r
// does not. Away from a change of the clocks the answer is unique and the two
// agree; near one (a skipped or repeated hour) mktime decides.
std::optional<std::time_t> LocalTimeToTime(const TDateTimeFields& f) {
  constexpr std::time_t kDay = 24 * 60 * 60;
  std::tm fields = FieldsToTm(f);
  const std::time_t as_utc = timegm(&fields);
  const std::time_t t = as_utc - UtcOffsetAt(as_utc);
  std::tm back{};
  if (localtime_r(&t, &back) != nullptr && SameFields(back, FieldsToTm(f)) &&
      UtcOffsetAt(t - kDay) == UtcOffsetAt(t + kDay)) {
    return t;
  }
  std::tm local = FieldsToTm(f);
  local.tm_isdst = -1;  // let the time zone rules decide, as Windows does for local times
  const std::time_t decided = std::mktime(&local);
  if (decided == static_cast<std::time_t>(-1)) return std::nullopt;
  return decided;
}

}  // namespace

TFileStream::TFileStream(const std::string& path, TFileMode mode) : path_(path), handle_(-1) {
  int flags = O_RDONLY;
  if (mode == TFileMode::fmOpenWrite) flags = O_WRONLY;
  if (mode == TFileMode::fmCreate) flags = O_WRONLY | O_CREAT | O_TRUNC;
  handle_ = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (handle_ < 0) ThrowOpenError(path, mode, std::strerror(errno));
}

TFileStream::TFileStream(std::string path, Handle handle)
    : path_(std::move(path)), handle_(handle) {}

TFileStream::~TFileStream() {
  if (handle_ >= 0) ::close(handle_);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(handle_, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A failing medium must not pass for the end of the file.
    if (n < 0) throw EReadError();
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(handle_, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  int whence = SEEK_SET;
  if (origin == TSeekOrigin::soCurrent) whence = SEEK_CUR;
  if (origin == TSeekOrigin::soEnd) whence = SEEK_END;
  return ::lseek(handle_, static_cast<off_t>(offset), whence);
}

bool TFileStream::SetDate(std::int32_t packed) {
  const std::optional<TDateTimeFields> f = UnpackDateTime(packed);
  if (!f) return false;
  const std::optional<std::time_t> t = LocalTimeToTime(*f);
  if (!t) return false;
  const struct timespec times[2] = {{*t, 0}, {*t, 0}};
  return ::futimens(handle_, times) == 0;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

std::int32_t FileAge(const std::string& path) { return ExistingFileAge(path).value_or(-1); }

std::optional<std::int32_t> ExistingFileAge(const std::string& path) {
  struct stat st {};
  if (!StatPath(path, st) || S_ISDIR(st.st_mode)) return std::nullopt;
  return PackLocalTime(st.st_mtime);
}

void ForceDirectories(const std::string& dir) {
  if (dir.empty()) throw EInOutError(kCannotCreateDir);
  const std::string path = ExcludeTrailingDelimiter(dir);
  if (path.empty() || DirectoryExists(path)) return;
  const std::string parent = ExtractFilePath(path);
  if (!parent.empty() && parent != dir) ForceDirectories(parent);
  ::mkdir(path.c_str(), 0755);
}

// The folders of the last target, from base down, each open.
struct TTargetOpener::TOpenFolders {
  std::string base;
  std::vector<std::string> names;  // below base
  std::vector<TDescriptor> open;   // base, then one per name
};

TTargetOpener::TTargetOpener() : folders_(std::make_unique<TOpenFolders>()) {}
TTargetOpener::~TTargetOpener() = default;

std::unique_ptr<TFileStream> TTargetOpener::Open(const std::string& base, const std::string& below,
                                                 TFileMode mode) {
  const std::string path = base + below;
  if (base.empty()) {
    TDescriptor file = OpenFileBelow(AT_FDCWD, below, path, mode);
    return std::unique_ptr<TFileStream>(new TFileStream(path, file.Release()));
  }
  const std::vector<std::string> parts = SplitPath(below);
  if (parts.empty()) ThrowOpenError(path, mode, "The path names no file");
  TOpenFolders& held = *folders_;
  if (held.open.empty() || held.base != base) {
    held = TOpenFolders();
    // The destination is the user's choice: it is followed if it is a link.
    TDescriptor dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsOpen()) ThrowOpenError(path, mode, std::strerror(errno));
    held.base = base;
    held.open.push_back(std::move(dir));
  }
  // Keep the folders this target shares with the last one; open the rest.
  const std::size_t folder_count = parts.size() - 1;
  std::size_t shared = 0;
  while (shared < folder_count && shared < held.names.size() &&
         held.names[shared] == parts[shared]) {
    ++shared;
  }
  held.names.resize(shared);
  held.open.erase(held.open.begin() + static_cast<std::ptrdiff_t>(shared) + 1, held.open.end());
  for (std::size_t i = shared; i < folder_count; ++i) {
    TDescriptor folder = OpenFolderBelow(held.open.back(), parts[i], path, mode);
    held.names.push_back(parts[i]);
    held.open.push_back(std::move(folder));
  }
  TDescriptor file = OpenFileBelow(held.open.back().Get(), parts.back(), path, mode);
  return std::unique_ptr<TFileStream>(new TFileStream(path, file.Release()));
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace backup
