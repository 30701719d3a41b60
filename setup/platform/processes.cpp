#include "platform/processes.h"

#include <windows.h>
#include <tlhelp32.h>

#include "core/utf8.h"
#include "core/win32_handles.h"
#include "platform/files.h"

namespace setup::platform {
namespace {

// The full path of a process's program file; empty when it cannot be asked.
std::wstring ProcessImage(DWORD process_id) {
  const core::TUniqueHandle process(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  if (!process) return std::wstring();
  std::wstring path(32768, L'\0');
  DWORD size = static_cast<DWORD>(path.size());
  if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &size)) return std::wstring();
  path.resize(size);
  return path;
}

}  // namespace

bool IsProgramRunning(const std::string& path) {
  const std::string wanted = FullPath(path);
  const core::TUniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) continue;
    if (SameName(core::Narrow(ProcessImage(entry.th32ProcessID)), wanted)) return true;
  }
  return false;
}

}  // namespace setup::platform
