#include "platform/files.h"

#include <vector>

#include "core/utf8.h"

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

std::string MoveToTemporaryFolder(const std::string& path) {
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH] = {};
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"zmr", 0, name) == 0) {
    return std::string();
  }
  // GetTempFileNameW made the name as an empty file, so no one else takes it.
  if (!MoveFileExW(core::Widen(path).c_str(), name, MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(name);
    return std::string();
  }
  return core::Narrow(name);
}

}  // namespace setup::platform
