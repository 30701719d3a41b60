// Files and folders on Windows, through the wide API so that any name works.
#include <windows.h>
#include <winternl.h>

#include <utility>

#include "backup/dos_date.h"
#include "backup/exceptions.h"
#include "backup/file_shims.h"
#include "backup/file_system.h"
#include "backup/stream.h"
#include "backup/windows_names.h"
#include "core/deletion_by_handle.h"
#include "core/system_error.h"
#include "core/utf8.h"

namespace backup {
namespace {

// The system's words without their final full stop, as strerror's are on POSIX.
std::string SystemMessage(DWORD code) {
  std::string text = core::SystemErrorText(code);
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  return text;
}

HANDLE AsHandle(void* h) { return static_cast<HANDLE>(h); }

std::int32_t PackLocalTime(const FILETIME& utc) {
  FILETIME local;
  WORD date = 0;
  WORD time = 0;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time)) {
    return -1;
  }
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(date) << 16) | time);
}

// Wine shows a Unix symbolic link (a name under Z:) only in the attributes
// of its name, never through a handle opened on it; so wherever a link must
// be seen, the name's attributes are added to the handle's. False when the
// name cannot be looked up.
bool AddWineLinkAttributes(const std::wstring& path, DWORD& attributes) {
  if (path.empty()) return false;
  const DWORD by_name = GetFileAttributesW(path.c_str());
  if (by_name == INVALID_FILE_ATTRIBUTES) return false;
  attributes |= by_name;
  return true;
}

}  // namespace

TFileStream::TFileStream(const std::string& path, TFileMode mode) : path_(path) {
  DWORD access = GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  if (mode == TFileMode::fmOpenWrite) access = GENERIC_WRITE;
  if (mode == TFileMode::fmCreate) access = GENERIC_WRITE, disposition = CREATE_ALWAYS;
  // Others may only read meanwhile: an archive being read cannot change, and
  // nobody writes into a file being written.
  const bool plain_only = mode == TFileMode::fmOpenReadPlainFile;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (plain_only ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE h = CreateFileW(core::Widen(path).c_str(), access, FILE_SHARE_READ, nullptr, disposition,
                         flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) ThrowOpenError(path, mode, SystemMessage(GetLastError()));
  handle_.reset(h);
  if (plain_only) {
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(h, &info) != 0;
    DWORD attributes = known ? info.dwFileAttributes : 0;
    AddWineLinkAttributes(core::Widen(path), attributes);
    std::string why;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      why = "It is a link or junction, which is followed only when asked";
    } else if (!known || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
               GetFileType(h) != FILE_TYPE_DISK) {
      why = "It is not a plain file";
    }
    if (!why.empty()) ThrowOpenError(path, mode, why);
  }
}

TFileStream::TFileStream(std::string path, Handle handle)
    : path_(std::move(path)), handle_(handle) {}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(AsHandle(handle_.get()), static_cast<char*>(buffer) + done, chunk, &n, nullptr)) {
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
    if (!WriteFile(AsHandle(handle_.get()), static_cast<const char*>(buffer) + done, chunk, &n,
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
  if (!SetFilePointerEx(AsHandle(handle_.get()), distance, &result, method)) return -1;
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
  return SetFileTime(AsHandle(handle_.get()), nullptr, nullptr, &utc) != 0;
}

TFileFacts TFileStream::Facts() const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(AsHandle(handle_.get()), &info)) throw EReadError();
  const std::uint64_t size =
      static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  return {static_cast<std::int64_t>(size), PackLocalTime(info.ftLastWriteTime)};
}

namespace shim {

const char* const kLinkNeverFollowed = "is a link or junction, which is never followed";

namespace {

constexpr NTSTATUS kObjectNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS kObjectNameCollision = static_cast<NTSTATUS>(0xC0000035);
constexpr NTSTATUS kObjectPathNotFound = static_cast<NTSTATUS>(0xC000003A);

// Rights to hold a folder and open names relative to it.
constexpr ACCESS_MASK kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
// Held folders may be read and written by others, never deleted or renamed.
constexpr ULONG kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ULONG kFileAccess = GENERIC_WRITE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

TKind KindOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return TKind::Link;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return TKind::Folder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return TKind::Other;
  return TKind::File;
}

TOpenResult Failed(NTSTATUS status) {
  TOpenResult result;
  if (status == kObjectNameNotFound || status == kObjectPathNotFound) {
    result.failure = TFailure::NotFound;
  } else if (status == kObjectNameCollision) {
    result.failure = TFailure::NameTaken;
  } else {
    result.failure = TFailure::Other;
  }
  result.why = SystemMessage(RtlNtStatusToDosError(status));
  return result;
}

// One name below an open folder, as the system's own calls take it: names
// are opened relative to the handle, never by a path that could be changed
// meanwhile.
class TNameBelow {
 public:
  TNameBelow(const TNode& dir, const std::string& name) : wide_(core::Widen(name)) {
    text_.Buffer = wide_.empty() ? nullptr : &wide_[0];
    text_.Length = static_cast<USHORT>(wide_.size() * sizeof(wchar_t));
    text_.MaximumLength = text_.Length;
    // Windows compares names without case, as every path call does.
    InitializeObjectAttributes(&attributes_, &text_, OBJ_CASE_INSENSITIVE, AsHandle(dir.Get()),
                               nullptr);
  }
  TNameBelow(const TNameBelow&) = delete;
  TNameBelow& operator=(const TNameBelow&) = delete;

  NTSTATUS Open(ACCESS_MASK access, ULONG sharing, ULONG disposition, ULONG options, TNode& node) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        NtCreateFile(&handle, access, &attributes_, &io, nullptr, FILE_ATTRIBUTE_NORMAL, sharing,
                     disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status >= 0) node = TNode(handle);
    return status;
  }

  // The name's path, empty when the folder's cannot be told. Only for what
  // the handle cannot tell: Wine shows a Unix link only by the name, and a
  // lookup needs no open. Nothing is ever written by this path.
  std::wstring PathFrom(HANDLE dir) const {
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(dir, &path[0], static_cast<DWORD>(path.size()), 0);
    if (n >= path.size()) {
      path.resize(n);
      n = GetFinalPathNameByHandleW(dir, &path[0], static_cast<DWORD>(path.size()), 0);
    }
    if (n == 0 || n >= path.size()) return std::wstring();
    path.resize(n);
    if (path.back() != L'\\') path += L'\\';
    return path + wide_;
  }

  bool AttributesByPath(HANDLE dir, WIN32_FILE_ATTRIBUTE_DATA& data) const {
    const std::wstring path = PathFrom(dir);
    return !path.empty() && GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) != 0;
  }

 private:
  std::wstring wide_;
  UNICODE_STRING text_{};
  OBJECT_ATTRIBUTES attributes_{};
};

bool HandleAttributes(const TNode& node, DWORD& attributes) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(AsHandle(node.Get()), &info)) return false;
  attributes = info.dwFileAttributes;
  return true;
}

}  // namespace

TAttributes PathAttributes(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(core::Widen(path).c_str(), GetFileExInfoStandard, &data)) {
    return TAttributes();
  }
  TAttributes found;
  // As the system reads the path: a link to a folder serves as that folder.
  found.kind =
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TKind::Folder : TKind::File;
  found.age = PackLocalTime(data.ftLastWriteTime);
  return found;
}

bool LookAtPath(const std::string& path, bool follow_links, TAttributes& found, TIdentity& identity,
                std::string& why) {
  found = TAttributes();
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;  // needed to open a folder
  if (!follow_links) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  const std::wstring wide = core::Widen(path);
  TNode node(CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr));
  if (!node.IsOpen()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
    why = SystemMessage(error);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(AsHandle(node.Get()), &info)) {
    why = SystemMessage(GetLastError());
    return false;
  }
  DWORD attributes = info.dwFileAttributes;
  if (!follow_links) {
    AddWineLinkAttributes(wide, attributes);
  } else {
    attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
  }
  found.kind = KindOf(attributes);
  if (found.kind == TKind::File && GetFileType(AsHandle(node.Get())) != FILE_TYPE_DISK) {
    found.kind = TKind::Other;
  }
  found.age = PackLocalTime(info.ftLastWriteTime);
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.links = info.nNumberOfLinks;
  return true;
}

bool MakeFolder(const std::string& path) {
  return CreateDirectoryW(core::Widen(path).c_str(), nullptr);
}

bool IsRootPath(const std::string& path) {
  return (path.size() == 1 && (path[0] == '\\' || path[0] == '/')) ||
         (path.size() == 2 && path[1] == ':');
}

TOpenResult OpenFolderPath(const std::string& path) {
  TOpenResult result;
  result.node = TNode(CreateFileW(core::Widen(path).c_str(), kFolderAccess, kFolderSharing, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!result.node.IsOpen()) {
    const DWORD error = GetLastError();
    result.failure = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                         ? TFailure::NotFound
                         : TFailure::Other;
    result.why = SystemMessage(error);
    return result;
  }
  DWORD attributes = 0;
  if (!HandleAttributes(result.node, attributes) || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    result.node = TNode();
    result.failure = TFailure::Other;
    result.why = "It is not a folder";
  }
  return result;
}

namespace {

// Relative to a handle the system takes "nul.txt" as a plain name, but every
// other program would open the device by it.
TOpenResult RefusedDevice(const std::string& name) {
  TOpenResult result;
  result.failure = TFailure::Other;
  result.why = "\"" + name + "\" is the name of a device";
  return result;
}

// A folder below dir opened with these rights, never through a link: the
// handle is the link itself if one was there, and that is refused.
TOpenResult OpenFolderBelowWith(const TNode& dir, const std::string& name, ACCESS_MASK access,
                                ULONG disposition) {
  if (IsDeviceName(name)) return RefusedDevice(name);
  TNameBelow below(dir, name);
  TOpenResult result;
  const NTSTATUS status = below.Open(access, kFolderSharing, disposition,
                                     FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, result.node);
  if (status < 0) return Failed(status);
  DWORD attributes = 0;
  const bool known = HandleAttributes(result.node, attributes) &&
                     AddWineLinkAttributes(below.PathFrom(AsHandle(dir.Get())), attributes);
  if (!known || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    result.node = TNode();
    result.failure = TFailure::Other;
    result.why = std::string("It ") + kLinkNeverFollowed;
  }
  return result;
}

}  // namespace

TOpenResult OpenFolderBelow(const TNode& dir, const std::string& name, bool create) {
  return OpenFolderBelowWith(dir, name, kFolderAccess, create ? FILE_OPEN_IF : FILE_OPEN);
}

TOpenResult OpenRemovableFolderBelow(const TNode& dir, const std::string& name) {
  return OpenFolderBelowWith(dir, name, kFolderAccess | DELETE, FILE_OPEN);
}

std::string FinalPath(const TNode& node) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(AsHandle(node.Get()), &path[0],
                                      static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
  if (n >= path.size()) {
    path.resize(n);
    n = GetFinalPathNameByHandleW(AsHandle(node.Get()), &path[0], static_cast<DWORD>(path.size()),
                                  FILE_NAME_NORMALIZED);
  }
  if (n == 0 || n >= path.size()) return std::string();
  path.resize(n);
  // "\\?\C:\..." and "\\?\UNC\server\..." as paths are written elsewhere.
  if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    path = L"\\" + path.substr(7);
  } else if (path.compare(0, 4, L"\\\\?\\") == 0) {
    path = path.substr(4);
  }
  return core::Narrow(path);
}

TAttributes AttributesBelow(const TNode& dir, const std::string& name) {
  TNameBelow below(dir, name);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!below.AttributesByPath(AsHandle(dir.Get()), data)) return TAttributes();
  TAttributes found;
  found.kind = KindOf(data.dwFileAttributes);
  found.age = PackLocalTime(data.ftLastWriteTime);
  return found;
}

// FILE_CREATE fails for whatever is at the name, a link included, and opens
// nothing that was there. Others may only read the new file meanwhile.
TOpenResult CreateFileBelow(const TNode& dir, const std::string& name) {
  if (IsDeviceName(name)) return RefusedDevice(name);
  TNameBelow below(dir, name);
  TOpenResult result;
  const NTSTATUS status =
      below.Open(kFileAccess, FILE_SHARE_READ, FILE_CREATE,
                 FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, result.node);
  return status < 0 ? Failed(status) : std::move(result);
}

// Opened for its attributes only: such an open takes part in no sharing, so
// the file held open by the restore does not refuse it.
bool IdentifyBelow(const TNode& dir, const std::string& name, TIdentity& identity,
                   std::string& why) {
  TNameBelow below(dir, name);
  TNode node;
  const NTSTATUS status = below.Open(
      FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, node);
  if (status < 0) {
    why = SystemMessage(RtlNtStatusToDosError(status));
    return false;
  }
  return Identify(node.Get(), identity, why);
}

// The name is opened itself (a link, not what it points to) and deleted
// through that handle. POSIX semantics take the name away at once, so a new
// file can be made there while some other program still has the old one
// open; where the system lacks them, the name goes when the handle closes.
bool RemoveBelow(const TNode& dir, const std::string& name, std::string& why) {
  TNameBelow below(dir, name);
  TNode node;
  const NTSTATUS status =
      below.Open(DELETE | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                 FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, node);
  if (status == kObjectNameNotFound) return true;
  if (status < 0) {
    why = SystemMessage(RtlNtStatusToDosError(status));
    return false;
  }
  // A read-only file is kept: the restore reports it as it would a file it
  // cannot create.
  if (core::DeleteByHandle(AsHandle(node.Get()), core::TNameRelease::AtOnce,
                           core::TReadOnly::Keep)) {
    return true;
  }
  why = SystemMessage(GetLastError());
  return false;
}

namespace {

constexpr NTSTATUS kSharingViolation = static_cast<NTSTATUS>(0xC0000043);
constexpr NTSTATUS kFileIsADirectory = static_cast<NTSTATUS>(0xC00000BA);
constexpr NTSTATUS kNotADirectory = static_cast<NTSTATUS>(0xC0000103);

TFailure RemovalFailure(DWORD error, std::string& why) {
  why = SystemMessage(error);
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return TFailure::NotFound;
    case ERROR_DIR_NOT_EMPTY:
      return TFailure::NotEmpty;
    // A running program's file, or one open without delete sharing.
    case ERROR_SHARING_VIOLATION:
    case ERROR_ACCESS_DENIED:
      return TFailure::InUse;
    default:
      return TFailure::Other;
  }
}

}  // namespace

// The name is opened itself and checked before it is deleted through the
// same handle, so a link there is never removed and nothing is followed.
TFailure RemovePlainBelow(const TNode& dir, const std::string& name, TKind kind, std::string& why) {
  if (IsDeviceName(name)) {
    why = "\"" + name + "\" is the name of a device";
    return TFailure::NameTaken;
  }
  const bool folder = kind == TKind::Folder;
  TNameBelow below(dir, name);
  TNode node;
  const NTSTATUS status = below.Open(
      DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN,
      (folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE) | FILE_OPEN_REPARSE_POINT, node);
  if (status == kFileIsADirectory || status == kNotADirectory) {
    why = folder ? "It is not a folder" : "It is not a plain file";
    return TFailure::NameTaken;
  }
  if (status == kSharingViolation) return RemovalFailure(ERROR_SHARING_VIOLATION, why);
  if (status < 0) return RemovalFailure(RtlNtStatusToDosError(status), why);
  DWORD attributes = 0;
  const bool known = HandleAttributes(node, attributes) &&
                     AddWineLinkAttributes(below.PathFrom(AsHandle(dir.Get())), attributes);
  if (!known || KindOf(attributes) != kind) {
    why = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
              ? std::string("It ") + kLinkNeverFollowed
              : std::string(folder ? "It is not a folder" : "It is not a plain file");
    return TFailure::NameTaken;
  }
  // The uninstaller removes what it installed even when something marked it
  // read-only since. A folder's name goes at close, as on every Windows.
  if (core::DeleteByHandle(AsHandle(node.Get()),
                           folder ? core::TNameRelease::AtClose : core::TNameRelease::AtOnce,
                           folder ? core::TReadOnly::Keep : core::TReadOnly::Ignore)) {
    return TFailure::None;
  }
  return RemovalFailure(GetLastError(), why);
}

// Held without delete sharing, the folder cannot be renamed meanwhile, so its
// own handle deletes exactly what was checked.
TFailure RemoveHeldFolder(const TNode&, const std::string&, const TNode& folder, std::string& why) {
  if (core::DeleteByHandle(AsHandle(folder.Get()), core::TNameRelease::AtClose,
                           core::TReadOnly::Keep)) {
    return TFailure::None;
  }
  return RemovalFailure(GetLastError(), why);
}

bool SetPermissions(const TNode&, std::uint32_t, std::string&) { return true; }

bool Identify(TNativeHandle file, TIdentity& identity, std::string& why) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(AsHandle(file), &info)) {
    why = SystemMessage(GetLastError());
    return false;
  }
  identity.volume = info.dwVolumeSerialNumber;
  identity.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  identity.links = info.nNumberOfLinks;
  return true;
}

TNode Duplicate(TNativeHandle file) {
  HANDLE copy = INVALID_HANDLE_VALUE;
  const HANDLE process = GetCurrentProcess();
  if (!DuplicateHandle(process, AsHandle(file), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return TNode();
  }
  return TNode(copy);
}

}  // namespace shim

bool RemoveFile(const std::string& path) { return DeleteFileW(core::Widen(path).c_str()) != 0; }

}  // namespace backup
