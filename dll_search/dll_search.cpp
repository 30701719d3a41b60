// Restricts the DLL search of the program that links this to System32, before any of
// its code runs. setup.exe runs as administrator from a downloads folder or a USB stick
// that other programs of the user can write to: a DLL planted there must never load.
//
// The programs import only KnownDLLs, which Windows always takes from System32. What
// those DLLs and COM load later on their own follows the process's default search, which
// this sets to System32 alone.
//
// Why a constructor and not the first line of main: the stack protector's runtime
// (libssp) seeds its guard in a constructor of its own with CryptAcquireContext, which
// loads the crypto provider and the DLLs it needs, before main.
//
// Not done: the image's DependentLoadFlags (a load-configuration record named
// _load_config_used), which would restrict the search of the static imports before the
// first instruction. GNU ld 2.40 (Debian 12's MinGW-w64) does not fill the PE header's
// load-configuration directory from that symbol, so the record would never be read.
#include <windows.h>

namespace {

// 101: the first priority left to programs, so it runs before every constructor with a
// priority and before all without one (libssp's among them).
__attribute__((constructor(101))) void RestrictDllSearchToSystem32() {
  // Both calls only fail for invalid arguments. A Windows without
  // SetDefaultDllDirectories (Windows 7 without KB2533623) refuses to start the
  // program, as it is a static import: never a silent fallback to the old search.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Also takes the current folder out of the search of callers that pass search flags
  // of the old kind.
  SetDllDirectoryW(L"");
}

}  // namespace
