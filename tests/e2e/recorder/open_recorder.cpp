// open_recorder.exe: stands in for the browser and the document viewers in the
// end-to-end tests. Registered as the shell's "open" handler, it appends what it
// was asked to open (its arguments, UTF-8, one line) to the log and exits 0.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "core/utf8.h"
#include "core/win32_handles.h"
#include "open_log.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int count = 0;
  const core::TLocalMemory<wchar_t**> arguments(CommandLineToArgvW(GetCommandLineW(), &count));
  std::wstring line;
  for (int i = 1; arguments.get() != nullptr && i < count; ++i) {
    if (i > 1) line += L' ';
    line += arguments.get()[i];
  }
  const std::string bytes = core::Narrow(line) + "\n";

  CreateDirectoryW(e2e::kOpenLogFolder, nullptr);
  // Appends are atomic, so recorders started close together keep whole lines.
  const core::TUniqueHandle file(CreateFileW(e2e::kOpenLogFile, FILE_APPEND_DATA,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return 2;
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  return ok && written == bytes.size() ? 0 : 3;
}
