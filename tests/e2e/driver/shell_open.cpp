#include "shell_open.h"

#include <windows.h>
#include <shellapi.h>

#include "core/utf8.h"
#include "files.h"
#include "open_log.h"
#include "registry.h"

namespace e2e {

namespace {

std::string OpenCommand(const std::string& recorder) { return "\"" + recorder + "\" \"%1\""; }

}  // namespace

void RegisterOpenRecorderForScheme(const std::string& recorder, const std::string& scheme) {
  const std::string key = "Software\\Classes\\" + scheme;
  SetRegistryString(HKEY_LOCAL_MACHINE, key, "", "URL:" + scheme);
  SetRegistryString(HKEY_LOCAL_MACHINE, key, "URL Protocol", "");
  SetRegistryString(HKEY_LOCAL_MACHINE, key + "\\shell\\open\\command", "", OpenCommand(recorder));
  // A DDE entry would make the shell talk to a browser instead of starting the command.
  DeleteRegistryTree(HKEY_LOCAL_MACHINE, key + "\\shell\\open\\ddeexec");
}

void RegisterOpenRecorderForExtension(const std::string& recorder, const std::string& extension) {
  const std::string program_id = "ZemridE2E" + extension;
  SetRegistryString(HKEY_LOCAL_MACHINE, "Software\\Classes\\" + extension, "", program_id);
  SetRegistryString(HKEY_LOCAL_MACHINE,
                    "Software\\Classes\\" + program_id + "\\shell\\open\\command", "",
                    OpenCommand(recorder));
}

std::vector<std::string> OpenedSoFar() {
  const std::string log = core::Narrow(kOpenLogFile);
  if (!FileExists(log)) return {};
  std::vector<std::string> lines;
  std::string current;
  for (char c : ReadFileBytes(log)) {
    if (c == '\n') {
      lines.push_back(current);
      current.clear();
    } else if (c != '\r') {
      current.push_back(c);
    }
  }
  return lines;  // a line still being written (no LF yet) is not counted
}

std::vector<std::string> WaitForOpened(std::size_t count, Milliseconds timeout) {
  std::vector<std::string> lines;
  WaitUntil(
      [&] {
        lines = OpenedSoFar();
        return lines.size() >= count;
      },
      timeout);
  return lines;
}

void ClearOpened() { DeleteFileW(kOpenLogFile); }

Process OpenThroughShell(const std::string& path) {
  const std::wstring file = core::Widen(path);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  // No verb: the type's default verb, as a double click uses (a type may have
  // no "open" verb at all).
  info.lpVerb = nullptr;
  info.lpFile = file.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExW(&info)) ThrowLastError("ShellExecuteExW open " + path);
  if (info.hProcess == nullptr) throw DriverError("the shell started no program for " + path);
  return Process::Adopt(core::TUniqueHandle(info.hProcess));
}

}  // namespace e2e
