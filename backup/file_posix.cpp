// Files and folders on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "dos_date.h"
#include "exceptions.h"
#include "file_system.h"
#include "path_rules.h"
#include "stream.h"

namespace backup {
namespace {

std::string Quoted(const std::string& path, const char* what) {
  return std::string(what) + " \"" + path + "\". " + std::strerror(errno);
}

bool StatPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

std::int32_t PackLocalTime(std::time_t t) {
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return -1;
  return PackDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                       local.tm_min, local.tm_sec});
}

}  // namespace

TFileStream::TFileStream(const std::string& path, TFileMode mode) : path_(path), handle_(-1) {
  int flags = O_RDONLY;
  if (mode == TFileMode::fmOpenWrite) flags = O_WRONLY;
  if (mode == TFileMode::fmCreate) flags = O_WRONLY | O_CREAT | O_TRUNC;
  handle_ = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (handle_ < 0) {
    if (mode == TFileMode::fmCreate) throw EFCreateError(Quoted(path, "Cannot create file"));
    throw EFOpenError(Quoted(path, "Cannot open file"));
  }
}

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
  std::tm local{};
  local.tm_year = f->Year - 1900;
  local.tm_mon = f->Month - 1;
  local.tm_mday = f->Day;
  local.tm_hour = f->Hour;
  local.tm_min = f->Minute;
  local.tm_sec = f->Second;
  local.tm_isdst = -1;  // let the time zone rules decide, as Windows does for local times
  const std::time_t t = std::mktime(&local);
  if (t == static_cast<std::time_t>(-1)) return false;
  const struct timespec times[2] = {{t, 0}, {t, 0}};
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

std::int32_t FileAge(const std::string& path) {
  struct stat st {};
  if (!StatPath(path, st) || S_ISDIR(st.st_mode)) return -1;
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

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace backup
