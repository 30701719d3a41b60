// shell_open_host.exe TARGET [apartment]: opens TARGET with ShellOpen on its main thread,
// inside a COM apartment when asked, else without one (and then no desktop shell
// answers). The desktop open test starts it with the signed-in user's limited token, to
// watch what a process that is not elevated opens. Exit code: 0 when it ran without
// elevation, 1 when it ran elevated, 2 for a usage error.
#include <windows.h>

#include <string>

#include "core/utf8.h"
#include "core/win32_handles.h"
#include "platform/elevation.h"
#include "shell/shell_open.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::wstring(argv[2]) != L"apartment")) return 2;
  const std::string target = core::Narrow(argv[1]);
  if (argc == 3) {
    const core::TComApartment com;
    setup::shell::ShellOpen(target);
  } else {
    setup::shell::ShellOpen(target);
  }
  return setup::platform::ProcessIsElevated() ? 1 : 0;
}
