/*
 * Decides whether a 32-bit program could load the Flash control, using only the registry and the
 * file's headers. The registered server path is unquoted, expanded and redirected in that order,
 * and the resulting file is then checked as a PE image. Each stage that finds nothing usable ends
 * in a plain false, without an exception of its own.
 */
#include "shell/Unit2.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <optional>
#include <vector>

#include "core/utf8.h"
#include "core/win32_handles.h"
#include "platform/registry.h"
#include "shell/program_files_variables.h"

namespace setup::shell {
namespace {

// The same class id as kShockwaveFlashClassId in the header, written as text; the two must change
// together.
constexpr char kServerKey[] = "CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}\\InprocServer32";

std::wstring Lower(std::wstring text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return text;
}

std::wstring Expand(const std::wstring& text) {
  const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
  // When expansion fails the text is returned with its variables unexpanded, so the file check
  // later decides.
  if (needed == 0) return text;
  std::vector<wchar_t> buffer(needed + 1, L'\0');
  if (ExpandEnvironmentStringsW(text.c_str(), buffer.data(), static_cast<DWORD>(buffer.size())) ==
      0) {
    return text;
  }
  return buffer.data();
}

std::wstring SystemFolder(UINT (*query)(LPWSTR, UINT)) {
  std::vector<wchar_t> buffer(MAX_PATH + 1, L'\0');
  const UINT n = query(buffer.data(), static_cast<UINT>(buffer.size()));
  // Zero is a failure or, for the SysWOW64 query, 32-bit Windows; a count not below the buffer
  // size means the path did not fit. Both give an empty string.
  if (n == 0 || n >= buffer.size()) return std::wstring();
  return buffer.data();
}

// Only 64-bit Windows has a folder for 32-bit programs' system files.
bool WindowsIs64Bit() { return !SystemFolder(&GetSystemWow64DirectoryW).empty(); }

// File accesses of a 32-bit program to System32 land in SysWOW64.
std::wstring RedirectSystemFolder(const std::wstring& path) {
  const std::wstring wow64 = SystemFolder(&GetSystemWow64DirectoryW);
  if (wow64.empty()) return path;  // 32-bit Windows: nothing is redirected
  // The final backslash keeps a sibling such as "System32x" from matching.
  // "C:\Windows\System32\a.ocx" becomes "C:\Windows\SysWOW64\a.ocx".
  const std::wstring system = SystemFolder(&GetSystemDirectoryW) + L"\\";
  if (Lower(path.substr(0, system.size())) != Lower(system)) return path;
  return wow64 + L"\\" + path.substr(system.size());
}

template <class T>
bool ReadAt(HANDLE file, std::uint32_t offset, T& value) {
  // The offset in OVERLAPPED sets the read position, so no separate seek is needed. A short read
  // counts as a failure, which rejects files that end early.
  OVERLAPPED at{};
  at.Offset = offset;
  DWORD read = 0;
  return ReadFile(file, &value, sizeof value, &read, &at) && read == sizeof value;
}

}  // namespace

std::string ServerPathFor32BitProgram(const std::string& value, bool expand) {
  std::string path = value;
  // The length test keeps a lone quote, which is both front and back, from being taken for a pair.
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
    path = path.substr(1, path.size() - 2);
  }
  std::wstring wide = core::Widen(path);
  if (expand) {
    // The variables are renamed before expansion, since afterwards only this process's own folders
    // would be left in the text.
    wide = Expand(core::Widen(ProgramFilesVariablesFor32BitProgram(path, WindowsIs64Bit())));
  }
  return core::Narrow(RedirectSystemFolder(wide));
}

bool Is32BitDll(const std::string& path) {
  core::TUniqueHandle file(CreateFileW(core::Widen(path).c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  IMAGE_DOS_HEADER dos{};
  // e_lfanew is signed, so a negative value must be refused before the cast below turns it into a
  // large offset.
  if (!ReadAt(file.get(), 0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0) {
    return false;
  }
  const auto pe = static_cast<std::uint32_t>(dos.e_lfanew);
  DWORD signature = 0;
  IMAGE_FILE_HEADER header{};
  WORD magic = 0;
  // The three parts follow one another: with pe = 128 the signature is at 128, the file header at
  // 132 and the optional header's magic at 152.
  if (!ReadAt(file.get(), pe, signature) || signature != IMAGE_NT_SIGNATURE ||
      !ReadAt(file.get(), pe + sizeof signature, header) ||
      !ReadAt(file.get(), pe + sizeof signature + sizeof header, magic)) {
    return false;
  }
  return header.Machine == IMAGE_FILE_MACHINE_I386 &&
         (header.Characteristics & IMAGE_FILE_DLL) != 0 && magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC;
}

bool IsFlashPlayerInstalled() {
  const core::TUniqueKey key =
      platform::OpenKeyForReading(HKEY_CLASSES_ROOT, kServerKey, KEY_WOW64_32KEY);
  const std::optional<platform::TStringValue> server = platform::ReadString(key.get(), "");
  if (!server || server->Text.empty()) return false;
  return Is32BitDll(ServerPathFor32BitProgram(server->Text, server->Expandable));
}

}  // namespace setup::shell
