#include "core/deletion_by_handle.h"

namespace core {
namespace {

// FileDispositionInfoEx and its flags; the headers declare them only when
// the target is Windows 10.
constexpr auto kDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDelete = 0x1;
constexpr DWORD kPosixSemantics = 0x2;
constexpr DWORD kIgnoreReadOnlyAttribute = 0x10;

}  // namespace

bool DeleteByHandle(HANDLE handle, TNameRelease release, TReadOnly read_only) {
  DWORD flags = kDelete;
  if (release == TNameRelease::AtOnce) flags |= kPosixSemantics;
  if (read_only == TReadOnly::Ignore) flags |= kIgnoreReadOnlyAttribute;
  if (SetFileInformationByHandle(handle, kDispositionInfoEx, &flags, sizeof(flags))) return true;
  FILE_DISPOSITION_INFO plain{TRUE};
  return SetFileInformationByHandle(handle, FileDispositionInfo, &plain, sizeof(plain)) != 0;
}

}  // namespace core
