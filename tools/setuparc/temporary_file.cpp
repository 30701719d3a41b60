/*
 * Makes private temporary files and moves finished files into place, once for Windows and once for
 * POSIX. In both versions the new file is handed to a TTemporaryFile as soon as it exists, so a
 * write that fails leaves its removal to the destructor. Errors leave as EFCreateError with the
 * system's own text, which has to be fetched before another call changes it.
 */
#include "temporary_file.h"

#include "backup/exceptions.h"
#include "backup/file_system.h"

#ifdef _WIN32
#include <windows.h>

#include "core/system_error.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>
#endif

namespace setuparc {
namespace {

[[noreturn]] void ThrowCreateError(const std::string& path, const std::string& why) {
  throw backup::EFCreateError("Cannot create file \"" + path + "\". " + why);
}

#ifdef _WIN32

std::string LastErrorText() { return core::SystemErrorText(GetLastError()); }

#else

std::string LastErrorText() { return std::strerror(errno); }

// write may take fewer bytes than offered: if it takes 4 of 10, the next round offers 6 from
// offset 4. An interrupted call is repeated; a result of 0 counts as failure, or the loop might
// not end.
bool WriteAll(int fd, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

#endif

}  // namespace

// The path is empty after Keep and after a move, so one file has one remover.
TTemporaryFile::~TTemporaryFile() {
  if (!path_.empty()) backup::RemoveFile(path_);
}

#ifdef _WIN32

TTemporaryFile WritePrivateTemporaryFile(const std::string& content) {
  // The user's temporary folder is readable by that user (and the system's
  // administrators) only; GetTempFileNameW makes the file there under a name
  // no one else has.
  wchar_t folder[MAX_PATH + 1] = {};
  wchar_t name[MAX_PATH] = {};
  if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"sap", 0, name) == 0) {
    ThrowCreateError(core::Narrow(folder) + "sap*.tmp", LastErrorText());
  }
  TTemporaryFile file(core::Narrow(name));
  // GetTempFileNameW has already created the file, hence TRUNCATE_EXISTING. The handle shares
  // nothing and is declared after file, so it is closed before file can be removed and before the
  // caller can use the path.
  const core::TUniqueHandle handle(CreateFileW(name, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                               FILE_ATTRIBUTE_TEMPORARY, nullptr));
  DWORD written = 0;
  if (!handle ||
      !WriteFile(handle.get(), content.data(), static_cast<DWORD>(content.size()), &written,
                 nullptr) ||
      written != content.size()) {
    ThrowCreateError(file.Path(), LastErrorText());
  }
  return file;
}

void ReplaceFileWith(const std::string& target, const std::string& replacement) {
  // Without MOVEFILE_COPY_ALLOWED the move works only within one volume.
  if (!MoveFileExW(core::Widen(replacement).c_str(), core::Widen(target).c_str(),
                   MOVEFILE_REPLACE_EXISTING)) {
    ThrowCreateError(target,
                     "It cannot be replaced with \"" + replacement + "\": " + LastErrorText());
  }
}

#else

TTemporaryFile WritePrivateTemporaryFile(const std::string& content) {
  std::string pattern = (std::filesystem::temp_directory_path() / "setuparc-XXXXXX").string();
  // mkstemp writes the chosen name over the X's, so it needs a mutable, terminated buffer; pattern
  // stays as it was for the error text.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp makes the file with mode 0600 under a name no one else has.
  const int fd = ::mkstemp(name.data());
  if (fd < 0) ThrowCreateError(pattern, LastErrorText());
  TTemporaryFile file(name.data());
  bool written = WriteAll(fd, content);
  // Fetched before close, which may set errno itself; a failed close replaces the reason only if
  // the write had succeeded.
  std::string why = written ? std::string() : LastErrorText();
  // Closed by hand to see the result: some file systems report a failed write only here.
  if (::close(fd) != 0 && written) {
    written = false;
    why = LastErrorText();
  }
  if (!written) ThrowCreateError(file.Path(), why);
  return file;
}

void ReplaceFileWith(const std::string& target, const std::string& replacement) {
  struct stat old {};
  // Done before the rename, so the file takes target's name with its bits in place: mode 0100755
  // gives 0755. Without an old target there is nothing to copy.
  if (::stat(target.c_str(), &old) == 0) ::chmod(replacement.c_str(), old.st_mode & 0777);
  if (::rename(replacement.c_str(), target.c_str()) != 0) {
    ThrowCreateError(target,
                     "It cannot be replaced with \"" + replacement + "\": " + LastErrorText());
  }
}

#endif

}  // namespace setuparc
