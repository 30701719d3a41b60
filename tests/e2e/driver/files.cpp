/*
 * Wraps Win32 file, shell and registry calls behind UTF-8 paths, widening them on the way in and
 * narrowing names on the way out. A failed open, create, copy or listing becomes a DriverError,
 * while the existence checks just answer false. File and search handles sit in owning objects, so
 * they are closed when an exception passes through. ListTree gathers its result through a
 * recursive helper that appends to one shared vector.
 */
#include "files.h"

#include <shlobj.h>

#include <algorithm>

#include "common.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "registry.h"

namespace e2e {

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(core::Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(core::Widen(path).c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so without the first
  // test a missing path would count as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void CreateFolders(const std::string& path) {
  const std::wstring wide = core::Widen(path);
  // Skip the drive ("C:\") or the server part; create each level after it.
  std::size_t start = wide.size() >= 3 && wide[1] == L':' ? 3 : 0;
  // Each pass creates the path up to the next backslash, and the pass that finds none creates the
  // full path. "C:\a\b" starts at index 3, so it makes "C:\a" and then "C:\a\b".
  for (std::size_t slash = wide.find(L'\\', start);; slash = wide.find(L'\\', slash + 1)) {
    const std::wstring level = wide.substr(0, slash);
    // Existing levels are accepted, so parents may already be there and a repeated call succeeds.
    // A leading backslash yields an empty level, which is skipped.
    if (!level.empty() && !CreateDirectoryW(level.c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS) {
      ThrowLastError("CreateDirectoryW " + core::Narrow(level));
    }
    if (slash == std::wstring::npos) break;
  }
}

std::string ReadFileBytes(const std::string& path) {
  // Full sharing lets the file be read while another program still has it open for writing,
  // provided that program shares reading.
  core::TUniqueHandle file(CreateFileW(core::Widen(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) ThrowLastError("open " + path);
  std::string bytes;
  char buffer[65536];
  DWORD read = 0;
  // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop; an empty file
  // gives an empty string.
  while (ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0) {
    bytes.append(buffer, read);
  }
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  // CREATE_ALWAYS discards earlier content, and sharing with no one keeps other programs from
  // reading a half-written file.
  core::TUniqueHandle file(CreateFileW(core::Widen(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) ThrowLastError("create " + path);
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
      written != bytes.size()) {
    ThrowLastError("write " + path);
  }
}

void CopyFileTo(const std::string& from, const std::string& to) {
  // FALSE lets the copy replace an existing target.
  if (!CopyFileW(core::Widen(from).c_str(), core::Widen(to).c_str(), FALSE)) {
    ThrowLastError("copy " + from + " to " + to);
  }
}

void DeleteFileIfThere(const std::string& path) {
  // Only a missing file is tolerated. A missing parent folder reports ERROR_PATH_NOT_FOUND and
  // therefore throws.
  if (!DeleteFileW(core::Widen(path).c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    ThrowLastError("delete " + path);
  }
}

core::TUniqueHandle HoldFile(const std::string& path) {
  // This open itself fails if another program already has the file open for reading or writing.
  // The caller must keep the returned owner, because destroying it ends the hold.
  core::TUniqueHandle file(CreateFileW(core::Widen(path).c_str(), GENERIC_READ, 0, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) ThrowLastError("open " + path + " to hold it");
  return file;
}

void DeleteFilesIn(const std::string& folder, const std::string& pattern) {
  WIN32_FIND_DATAW found{};
  const core::TUniqueFind search(
      FindFirstFileW(core::Widen(folder + "\\" + pattern).c_str(), &found));
  // A missing folder and a pattern without matches both end here quietly.
  if (!search) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      DeleteFileIfThere(folder + "\\" + core::Narrow(found.cFileName));
    }
  } while (FindNextFileW(search.get(), &found));
}

namespace {

// `prefix` is the path relative to the listed root, ending in a backslash except at the top level,
// where it is empty. A folder's own entry is added before its contents.
void ListInto(const std::string& folder, const std::string& prefix, std::vector<TreeEntry>& out) {
  std::vector<WIN32_FIND_DATAW> items;
  WIN32_FIND_DATAW found{};
  const core::TUniqueFind search(FindFirstFileW(core::Widen(folder + "\\*").c_str(), &found));
  if (!search) ThrowLastError("list " + folder);
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") items.push_back(found);
  } while (FindNextFileW(search.get(), &found));
  // The search order depends on the file system, so items are collected and sorted first to make
  // listings comparable. The comparison is by character code: "B" comes before "a".
  std::sort(items.begin(), items.end(), [](const WIN32_FIND_DATAW& a, const WIN32_FIND_DATAW& b) {
    return std::wstring(a.cFileName) < std::wstring(b.cFileName);
  });
  for (const WIN32_FIND_DATAW& item : items) {
    TreeEntry entry;
    entry.path = prefix + core::Narrow(item.cFileName);
    entry.folder = (item.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!entry.folder) {
      // The size arrives as two 32-bit halves: high 1 and low 5 make 4294967301. Widening before
      // the shift keeps the high half.
      entry.size = (static_cast<std::int64_t>(item.nFileSizeHigh) << 32) | item.nFileSizeLow;
      FILETIME local{};
      WORD date = 0, time = 0;
      // The search reports UTC, so the time is made local before packing. The DOS form counts
      // seconds in steps of two.
      if (!FileTimeToLocalFileTime(&item.ftLastWriteTime, &local) ||
          !FileTimeToDosDateTime(&local, &date, &time)) {
        ThrowLastError("date of " + folder + "\\" + core::Narrow(item.cFileName));
      }
      // Shifting as unsigned avoids signed overflow. The year field counts from 1980, so from 64
      // upwards it sets the top bit and the packed value is negative.
      entry.packed_date =
          static_cast<std::int32_t>((static_cast<std::uint32_t>(date) << 16) | time);
    }
    out.push_back(entry);
    if (entry.folder)
      ListInto(folder + "\\" + core::Narrow(item.cFileName), entry.path + "\\", out);
  }
}

}  // namespace

std::vector<TreeEntry> ListTree(const std::string& folder) {
  std::vector<TreeEntry> entries;
  ListInto(folder, "", entries);
  return entries;
}

std::string SpecialFolderPath(int csidl) {
  wchar_t path[MAX_PATH] = {};
  const HRESULT result = SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path);
  if (FAILED(result)) {
    // The shell call returns its error as an HRESULT, so that value is passed on rather than
    // GetLastError().
    ThrowWin32Error("SHGetFolderPathW " + std::to_string(csidl), static_cast<DWORD>(result));
  }
  return core::Narrow(path);
}

void MoveDesktopTo(const std::string& folder) {
  // Wine takes "Shell Folders" from "User Shell Folders" when a program first
  // asks the shell for the Desktop; programs that read the registry read
  // "Shell Folders".
  constexpr char kExplorer[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\";
  // Created before the registry is changed, so neither value names a folder that is not there yet.
  CreateFolders(folder);
  SetRegistryString(HKEY_CURRENT_USER, std::string(kExplorer) + "User Shell Folders", "Desktop",
                    folder);
  SetRegistryString(HKEY_CURRENT_USER, std::string(kExplorer) + "Shell Folders", "Desktop", folder);
}

}  // namespace e2e
