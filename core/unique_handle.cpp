// Kept out of core/unique_handle.h so that header needs no windows.h.
#include "core/unique_handle.h"

#include <windows.h>

namespace core {

static_assert(sizeof(HANDLE) == sizeof(TNativeFileTraits::Handle), "a native file is a HANDLE");

void TNativeFileTraits::Free(Handle h) { CloseHandle(static_cast<HANDLE>(h)); }

}  // namespace core
