// Files and folders on Windows, through the wide API so that any name works.
#include <windows.h>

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

std::string Quoted(const std::string& path, const char* what, DWORD code) {
  return std::string(what) + " \"" + path + "\". " + SystemMessage(code);
}

bool Attributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data) != 0;
}

bool IsFolder(const WIN32_FILE_ATTRIBUTE_DATA& data) {
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE AsHandle(void* h) { return static_cast<HANDLE>(h); }

}  // namespace

TFileStream::TFileStream(const std::string& path, TFileMode mode)
    : path_(path), handle_(INVALID_HANDLE_VALUE) {
  DWORD access = GENERIC_READ;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if (mode == TFileMode::fmOpenWrite) access = GENERIC_WRITE, share = FILE_SHARE_READ;
  if (mode == TFileMode::fmCreate) {
    access = GENERIC_WRITE, share = FILE_SHARE_READ, disposition = CREATE_ALWAYS;
  }
  HANDLE h = CreateFileW(Widen(path).c_str(), access, share, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (mode == TFileMode::fmCreate) throw EFCreateError(Quoted(path, "Cannot create file", code));
    throw EFOpenError(Quoted(path, "Cannot open file", code));
  }
  handle_ = h;
}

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

std::int32_t FileAge(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!Attributes(path, data) || IsFolder(data)) return -1;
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

bool RemoveFile(const std::string& path) { return DeleteFileW(Widen(path).c_str()) != 0; }

}  // namespace backup
