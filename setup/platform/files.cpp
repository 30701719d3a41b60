#include "platform/files.h"

#include <algorithm>
#include <vector>

#include "core/deletion_by_handle.h"
#include "core/system_error.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "platform/errors.h"

namespace setup::platform {

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(core::Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(core::Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(core::Widen(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void CreateFolder(const std::string& path) { CreateDirectoryW(core::Widen(path).c_str(), nullptr); }

namespace {

std::wstring ModulePath() {
  std::vector<wchar_t> buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string ProgramPath() { return core::Narrow(ModulePath()); }

std::string ProgramFolder() {
  const std::wstring path = ModulePath();
  const std::size_t cut = path.find_last_of(L'\\');
  if (cut == std::wstring::npos) return std::string();
  // "D:\setup.exe" keeps its root backslash: "D:\".
  const bool drive_root = cut == 2 && path[1] == L':';
  return core::Narrow(path.substr(0, drive_root ? cut + 1 : cut));
}

std::string FullPath(const std::string& path) {
  const std::wstring wide = core::Widen(path);
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n);
    n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return path;
  full.resize(n);
  return core::Narrow(full);
}

bool SameName(const std::string& a, const std::string& b) {
  const std::wstring wide_a = core::Widen(a);
  const std::wstring wide_b = core::Widen(b);
  return CompareStringOrdinal(wide_a.c_str(), static_cast<int>(wide_a.size()), wide_b.c_str(),
                              static_cast<int>(wide_b.size()), TRUE) == CSTR_EQUAL;
}

bool RemoveAtRestart(const std::string& path) {
  return MoveFileExW(core::Widen(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0;
}

std::string MoveToFreshName(const std::string& path, const std::string& folder) {
  wchar_t name[MAX_PATH] = {};
  if (GetTempFileNameW(core::Widen(folder).c_str(), L"zmr", 0, name) == 0) return std::string();
  // GetTempFileNameW made the name as an empty file, so no one else takes it.
  if (!MoveFileExW(core::Widen(path).c_str(), name, MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(name);
    return std::string();
  }
  return core::Narrow(name);
}

namespace {

[[noreturn]] void ThrowFileError(const std::string& path, DWORD error) {
  throw EPlatformError("\"" + path + "\" cannot be written: " + core::SystemErrorText(error));
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  const std::string fresh = path + kReplacementSuffix;
  {
    const core::TUniqueHandle file(
        CreateFileW(core::Widen(fresh).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) ThrowFileError(fresh, GetLastError());
    std::size_t done = 0;
    while (done < bytes.size()) {
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
      DWORD written = 0;
      if (!WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr) || written == 0) {
        ThrowFileError(fresh, GetLastError());
      }
      done += written;
    }
    if (!FlushFileBuffers(file.get())) ThrowFileError(fresh, GetLastError());
  }
  if (!MoveFileExW(core::Widen(fresh).c_str(), core::Widen(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = GetLastError();
    DeleteFileW(core::Widen(fresh).c_str());
    ThrowFileError(path, error);
  }
}

std::string WhyNotPlainFolder(HANDLE folder, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(folder, &info)) return core::SystemErrorText(GetLastError());
  // Wine shows a Unix link only in the name's attributes.
  const DWORD by_name = GetFileAttributesW(core::Widen(path).c_str());
  const DWORD attributes =
      info.dwFileAttributes | (by_name != INVALID_FILE_ATTRIBUTES ? by_name : 0);
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "it is a link or junction";
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return "it is not a folder";
  return std::string();
}

std::string ParentFolder(const std::string& path) {
  const std::size_t cut = path.find_last_of('\\');
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

std::string LastName(const std::string& path) { return path.substr(path.find_last_of('\\') + 1); }

bool RemoveEmptyFolder(const std::string& path) {
  const std::wstring wide = core::Widen(path);
  const core::TUniqueHandle folder(
      CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!folder) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  if (!WhyNotPlainFolder(folder.get(), path).empty()) return false;
  return core::DeleteByHandle(folder.get(), core::TNameRelease::AtClose, core::TReadOnly::Keep);
}

}  // namespace setup::platform
