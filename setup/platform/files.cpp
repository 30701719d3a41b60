#include "platform/files.h"

#include <vector>

#include "core/utf8.h"

namespace setup::platform {

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(core::Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::int64_t FileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(core::Widen(path).c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

void CreateFolder(const std::string& path) { CreateDirectoryW(core::Widen(path).c_str(), nullptr); }

std::string ProgramFolder() {
  std::vector<wchar_t> buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  std::wstring path(buffer.begin(), buffer.end());
  const std::size_t cut = path.find_last_of(L'\\');
  if (cut == std::wstring::npos) return std::string();
  // "D:\setup.exe" keeps its root backslash: "D:\".
  const bool drive_root = cut == 2 && path[1] == L':';
  return core::Narrow(path.substr(0, drive_root ? cut + 1 : cut));
}

}  // namespace setup::platform
