// Files and folders on Windows, through the wide API so that any name works.
#include <windows.h>

#include <utility>
#include <vector>

#include "dos_date.h"
#include "exceptions.h"
#include "file_system.h"
#include "path_rules.h"
#include "stream.h"
#include "utf8.h"

namespace backup {
namespace {

std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n != 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return Narrow(message);
}

bool Attributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

bool IsFolder(const WIN32_FILE_ATTRIBUTE_DATA& data) {
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE AsHandle(void* h) { return static_cast<HANDLE>(h); }

// Owns one handle from CreateFileW.
class TOwnedHandle {
 public:
  explicit TOwnedHandle(HANDLE h) : h_(h) {}
  ~TOwnedHandle() {
    if (IsOpen()) CloseHandle(h_);
  }
  TOwnedHandle(TOwnedHandle&& other) noexcept : h_(other.Release()) {}
  TOwnedHandle& operator=(TOwnedHandle&& other) noexcept {
    if (this != &other) {
      if (IsOpen()) CloseHandle(h_);
      h_ = other.Release();
    }
    return *this;
  }
  TOwnedHandle(const TOwnedHandle&) = delete;
  TOwnedHandle& operator=(const TOwnedHandle&) = delete;

  bool IsOpen() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE Get() const { return h_; }
  HANDLE Release() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }

 private:
  HANDLE h_;
};

// What was opened at a name, with the name's own attributes as well: Wine
// shows a Unix link to a folder only there, not through the handle.
std::string WhyRefused(HANDLE h, const std::string& opened, bool folder) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return SystemMessage(GetLastError());
  const DWORD by_name = GetFileAttributesW(Widen(opened).c_str());
  const DWORD attributes =
      info.dwFileAttributes | (by_name != INVALID_FILE_ATTRIBUTES ? by_name : 0);
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return "\"" + opened + "\" is a link or junction, which is never followed";
  }
  const bool is_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder && !is_folder) return "\"" + opened + "\" is not a folder";
  if (!folder && (is_folder || GetFileType(h) != FILE_TYPE_DISK)) {
    return "\"" + opened + "\" is not a plain file";
  }
  return std::string();
}

// Opens (with create, after making it) one folder between the destination
// and the file, without following a reparse point. The handle is held
// without delete sharing, so the folder cannot be renamed and replaced by a
// link until the file is open.
HANDLE OpenFolderHandle(const std::wstring& folder) {
  return CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

TOwnedHandle OpenFolderBelow(const std::string& folder, const std::string& path, TFileMode mode) {
  const std::wstring wide = Widen(folder);
  TOwnedHandle h(OpenFolderHandle(wide));
  // Made only when missing: every failed call costs a path lookup, and under
  // Wine a slow one.
  if (!h.IsOpen() && mode == TFileMode::fmCreate && CreateDirectoryW(wide.c_str(), nullptr)) {
    h = TOwnedHandle(OpenFolderHandle(wide));
  }
  if (!h.IsOpen()) ThrowOpenError(path, mode, SystemMessage(GetLastError()));
  const std::string why = WhyRefused(h.Get(), folder, true);
  if (!why.empty()) ThrowOpenError(path, mode, why);
  return h;
}

// Opens the file itself without following a reparse point. It is opened
// before it is emptied, so a link or device found there is left as it was.
TOwnedHandle OpenFileBelow(const std::string& file, const std::string& path, TFileMode mode) {
  const DWORD disposition = mode == TFileMode::fmCreate ? OPEN_ALWAYS : OPEN_EXISTING;
  TOwnedHandle h(CreateFileW(Widen(file).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                             disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                             nullptr));
  if (!h.IsOpen()) ThrowOpenError(path, mode, SystemMessage(GetLastError()));
  const std::string why = WhyRefused(h.Get(), file, false);
  if (!why.empty()) ThrowOpenError(path, mode, why);
  if (mode == TFileMode::fmCreate && !SetEndOfFile(h.Get())) {
    ThrowOpenError(path, mode, SystemMessage(GetLastError()));
  }
  return h;
}

}  // namespace

TFileStream::TFileStream(const std::string& path, TFileMode mode)
    : path_(path), handle_(INVALID_HANDLE_VALUE) {
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  if (mode == TFileMode::fmOpenWrite) access = GENERIC_WRITE;
  if (mode == TFileMode::fmCreate) access = GENERIC_WRITE, disposition = CREATE_ALWAYS;
  // Others may only read meanwhile: an archive being read cannot change, and
  // nobody writes into a file being written.
  HANDLE h = CreateFileW(Widen(path).c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) ThrowOpenError(path, mode, SystemMessage(GetLastError()));
  handle_ = h;
}

TFileStream::TFileStream(std::string path, Handle handle)
    : path_(std::move(path)), handle_(handle) {}

TFileStream::~TFileStream() {
  if (handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr) CloseHandle(AsHandle(handle_));
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(AsHandle(handle_), static_cast<char*>(buffer) + done, chunk, &n, nullptr)) {
      // A failing medium must not pass for the end of the file.
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
      throw EReadError();
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(AsHandle(handle_), static_cast<const char*>(buffer) + done, chunk, &n,
                   nullptr) ||
        n == 0) {
      break;
    }
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  DWORD method = FILE_BEGIN;
  if (origin == TSeekOrigin::soCurrent) method = FILE_CURRENT;
  if (origin == TSeekOrigin::soEnd) method = FILE_END;
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  LARGE_INTEGER result;
  if (!SetFilePointerEx(AsHandle(handle_), distance, &result, method)) return -1;
  return result.QuadPart;
}

bool TFileStream::SetDate(std::int32_t packed) {
  if (!UnpackDateTime(packed)) return false;
  const auto bits = static_cast<std::uint32_t>(packed);
  FILETIME local;
  FILETIME utc;
  if (!DosDateTimeToFileTime(static_cast<WORD>(bits >> 16), static_cast<WORD>(bits & 0xFFFF),
                             &local) ||
      !LocalFileTimeToFileTime(&local, &utc)) {
    return false;
  }
  return SetFileTime(AsHandle(handle_), nullptr, nullptr, &utc) != 0;
}

bool FileExists(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return Attributes(path, data) && !IsFolder(data);
}

bool DirectoryExists(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return Attributes(path, data) && IsFolder(data);
}

std::int32_t FileAge(const std::string& path) { return ExistingFileAge(path).value_or(-1); }

std::optional<std::int32_t> ExistingFileAge(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!Attributes(path, data) || IsFolder(data)) return std::nullopt;
  FILETIME local;
  WORD date = 0;
  WORD time = 0;
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) ||
      !FileTimeToDosDateTime(&local, &date, &time)) {
    return -1;
  }
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(date) << 16) | time);
}

void ForceDirectories(const std::string& dir) {
  if (dir.empty()) throw EInOutError(kCannotCreateDir);
  const std::string path = ExcludeTrailingDelimiter(dir);
  // Roots ("C:", "\\", "/") exist or cannot be made; short relative names
  // such as "x" are folders like any other.
  const bool root = (path.size() == 1 && (path[0] == '\\' || path[0] == '/')) ||
                    (path.size() == 2 && path[1] == ':');
  if (path.empty() || root || DirectoryExists(path)) return;
  // A relative first folder ("out") has no parent to make first.
  const std::string parent = ExtractFilePath(path);
  if (!parent.empty() && parent.size() < path.size()) ForceDirectories(parent);
  CreateDirectoryW(Widen(path).c_str(), nullptr);
}

// The folders of the last target below base, each held open without delete
// sharing, so none of them can be replaced by a link while they are held.
struct TTargetOpener::TOpenFolders {
  std::string base;
  std::vector<std::string> names;
  std::vector<TOwnedHandle> held;  // one per name
};

TTargetOpener::TTargetOpener() : folders_(std::make_unique<TOpenFolders>()) {}
TTargetOpener::~TTargetOpener() = default;

std::unique_ptr<TFileStream> TTargetOpener::Open(const std::string& base, const std::string& below,
                                                 TFileMode mode) {
  const std::string path = base + below;
  if (base.empty()) {
    TOwnedHandle file = OpenFileBelow(below, path, mode);
    return std::unique_ptr<TFileStream>(new TFileStream(path, file.Release()));
  }
  const std::vector<std::string> parts = SplitPath(below);
  if (parts.empty()) ThrowOpenError(path, mode, "The path names no file");
  TOpenFolders& open = *folders_;
  if (open.base != base) open = TOpenFolders{base, {}, {}};
  // Keep the folders this target shares with the last one; open the rest.
  const std::size_t folder_count = parts.size() - 1;
  std::size_t shared = 0;
  while (shared < folder_count && shared < open.names.size() &&
         open.names[shared] == parts[shared]) {
    ++shared;
  }
  open.names.resize(shared);
  open.held.erase(open.held.begin() + static_cast<std::ptrdiff_t>(shared), open.held.end());
  // The destination is the user's choice: it is followed if it is a link.
  std::string folder = ExcludeTrailingDelimiter(base) + kPathDelim;
  for (std::size_t i = 0; i < folder_count; ++i) {
    folder += parts[i];
    if (i >= shared) {
      TOwnedHandle h = OpenFolderBelow(folder, path, mode);
      open.names.push_back(parts[i]);
      open.held.push_back(std::move(h));
    }
    folder += kPathDelim;
  }
  TOwnedHandle file = OpenFileBelow(folder + parts.back(), path, mode);
  return std::unique_ptr<TFileStream>(new TFileStream(path, file.Release()));
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Widen(path).c_str()) != 0; }

}  // namespace backup
