// The control of the planted-DLL tests: a program that does what setup.exe must
// not do. It imports dwmapi.dll (no KnownDLL) and loads each DLL named on its
// command line by bare name, so Windows searches its own folder first. A mark
// DLL planted there under those names must leave its marks.
//
//   dll_mark_probe.exe NAME.dll...   exit code: the number of names not loaded
#include <windows.h>
#include <dwmapi.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  BOOL composition = FALSE;
  if (FAILED(DwmIsCompositionEnabled(&composition))) std::fputs("dwmapi failed\n", stderr);
  int missing = 0;
  // Each DLL stays loaded until the probe ends.
  for (int i = 1; i < argc; ++i) {
    if (LoadLibraryW(argv[i]) == nullptr) {
      std::fprintf(stderr, "cannot load %ls: error %lu\n", argv[i], GetLastError());
      ++missing;
    }
  }
  return missing;
}
