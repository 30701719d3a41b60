/*
 * Asks Wine's mount manager which Unix folder is behind a drive letter, or to define one. Both
 * requests use the same layout: a fixed header, then strings found by their byte offset from its
 * start. MakeDriveRoot joins the steps: it finds the prefix, creates the folder through its
 * Windows path and maps the letter to the Unix path.
 */
#include "drives.h"

#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <vector>

#include "common.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "files.h"

namespace e2e {

namespace {

// Wine's own mount manager requests (include/ddk/mountmgr.h of Wine 8, under
// WINE_MOUNTMGR_EXTENSIONS); MinGW's copy of that header has an older layout.
constexpr DWORD kMountManagerType = 'm';
constexpr DWORD kDefineUnixDrive =
    CTL_CODE(kMountManagerType, 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);
constexpr DWORD kQueryUnixDrive =
    CTL_CODE(kMountManagerType, 33, METHOD_BUFFERED, FILE_READ_ACCESS);

// The device reads these bytes directly, so field order and widths must stay as they are: unix_dev
// starts at byte 16, letter at 24, and the whole header takes 32 bytes.
struct UnixDrive {
  ULONG size;
  ULONG type;
  ULONG fs_type;
  DWORD serial;
  ULONGLONG unix_dev;
  WCHAR letter;
  USHORT mount_point_offset;
  USHORT device_offset;
  USHORT label_offset;
};

core::TUniqueHandle OpenMountManager() {
  // Opened for reading and writing because the define request's control code demands both kinds of
  // access.
  core::TUniqueHandle manager(CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
  if (!manager) ThrowLastError("open Wine's mount manager");
  return manager;
}

}  // namespace

std::string DriveUnixFolder(char letter) {
  const core::TUniqueHandle manager = OpenMountManager();
  UnixDrive query{};
  query.letter = static_cast<WCHAR>(letter);
  std::vector<char> answer(4096);
  DWORD size = 0;
  // A failed request reads the same to the caller as a letter with no folder.
  if (!DeviceIoControl(manager.get(), kQueryUnixDrive, &query, sizeof(query), answer.data(),
                       static_cast<DWORD>(answer.size()), &size, nullptr)) {
    return std::string();
  }
  const auto* drive = reinterpret_cast<const UnixDrive*>(answer.data());
  // Offset 0 means no mount point was given; an offset at or past `size` lies outside the bytes
  // the device returned.
  if (drive->mount_point_offset == 0 || drive->mount_point_offset >= size) return std::string();
  return std::string(answer.data() + drive->mount_point_offset);
}

void MapDrive(char letter, const std::string& unix_folder) {
  const core::TUniqueHandle manager = OpenMountManager();
  // Header, path and terminator in one block: "/tmp/d" needs 32 + 6 + 1 = 39 bytes, with the path
  // at offset 32. The zero fill supplies the terminator and leaves the device and label offsets at
  // 0.
  std::vector<char> request(sizeof(UnixDrive) + unix_folder.size() + 1, '\0');
  auto* drive = reinterpret_cast<UnixDrive*>(request.data());
  drive->size = static_cast<ULONG>(request.size());
  drive->type = DRIVE_FIXED;
  drive->letter = static_cast<WCHAR>(letter);
  drive->mount_point_offset = sizeof(UnixDrive);
  unix_folder.copy(request.data() + sizeof(UnixDrive), unix_folder.size());
  DWORD returned = 0;
  if (!DeviceIoControl(manager.get(), kDefineUnixDrive, request.data(),
                       static_cast<DWORD>(request.size()), nullptr, 0, &returned, nullptr)) {
    ThrowLastError(std::string("map drive ") + letter + ": to " + unix_folder);
  }
  const std::string root = std::string(1, letter) + ":\\";
  // An accepted request does not prove that the letter works, so its root is looked up as well.
  if (GetDriveTypeW(core::Widen(root).c_str()) == DRIVE_NO_ROOT_DIR) {
    throw DriverError("drive " + root + " does not answer after mapping it to " + unix_folder);
  }
}

std::string MakeDriveRoot(char letter) {
  // The prefix on the Linux side: from the environment Wine hands down, else
  // from where drive C: lives (<prefix>/drive_c).
  std::string prefix = GetEnv("WINEPREFIX");
  if (prefix.empty()) {
    // Trailing slashes must go before the last component is cut off: "/p/drive_c/" becomes
    // "/p/drive_c", then "/p".
    std::string c_folder = DriveUnixFolder('C');
    while (!c_folder.empty() && c_folder.back() == '/') c_folder.pop_back();
    const std::size_t slash = c_folder.rfind('/');
    if (slash == std::string::npos) throw DriverError("cannot tell where the Wine prefix is");
    prefix = c_folder.substr(0, slash);
  }
  while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
  // Bit 0x20 lowers an ASCII letter: 'D' (0x44) becomes 'd' (0x64), giving "drive_d".
  const char lower = static_cast<char>(letter | 0x20);
  const std::string unix_folder = prefix + "/drive_" + std::string(1, lower);
  // The folder must exist before the mapping, since MapDrive checks that the new root answers.
  CreateFolders(WindowsPathFromUnix(unix_folder));
  MapDrive(letter, unix_folder);
  return std::string(1, letter) + ":\\";
}

}  // namespace e2e
