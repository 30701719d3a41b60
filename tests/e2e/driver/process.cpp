#include "process.h"

#include <string>

#include "core/utf8.h"
#include "core/win32_handles.h"

namespace e2e {

namespace {

// The current environment block with `overrides` set, sorted as Windows wants.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& overrides) {
  std::map<std::wstring, std::wstring, bool (*)(const std::wstring&, const std::wstring&)> vars(
      [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
      });
  const core::TEnvironmentStrings block(GetEnvironmentStringsW());
  if (block.get() == nullptr) ThrowLastError("GetEnvironmentStringsW");
  for (const wchar_t* entry = block.get(); *entry != L'\0'; entry += wcslen(entry) + 1) {
    std::wstring text(entry);
    // Entries such as "=C:=C:\dir" start with '='; their name runs to the second '='.
    const std::size_t equals = text.find(L'=', 1);
    if (equals == std::wstring::npos) continue;
    vars[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : overrides) vars[core::Widen(name)] = core::Widen(value);
  std::wstring result;
  for (const auto& [name, value] : vars) {
    result += name + L"=" + value;
    result.push_back(L'\0');
  }
  result.push_back(L'\0');
  return result;
}

}  // namespace

std::wstring QuoteArgument(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote is escaped.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');  // before the closing quote
  quoted.push_back(L'"');
  return quoted;
}

Process Process::Start(const std::string& program, const StartOptions& options) {
  const std::wstring wide_program = core::Widen(program);
  std::wstring command_line = QuoteArgument(wide_program);
  for (const std::string& argument : options.arguments) {
    command_line += L" " + QuoteArgument(core::Widen(argument));
  }
  std::wstring environment;
  if (!options.environment.empty()) environment = EnvironmentBlock(options.environment);
  const std::wstring folder = core::Widen(options.working_folder);

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION info{};
  void* const block = environment.empty() ? nullptr : environment.data();
  const wchar_t* const current_folder = folder.empty() ? nullptr : folder.c_str();
  if (options.token != nullptr) {
    if (!CreateProcessAsUserW(options.token, wide_program.c_str(), command_line.data(), nullptr,
                              nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, block, current_folder,
                              &startup, &info)) {
      ThrowLastError("CreateProcessAsUserW " + program);
    }
  } else if (!CreateProcessW(wide_program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                             CREATE_UNICODE_ENVIRONMENT, block, current_folder, &startup, &info)) {
    ThrowLastError("CreateProcessW " + program);
  }
  core::TUniqueHandle thread(info.hThread);
  return Process(core::TUniqueHandle(info.hProcess), info.dwProcessId);
}

Process Process::StartCommandLine(const std::string& command_line,
                                  const std::string& working_folder) {
  std::wstring line = core::Widen(command_line);
  const std::wstring folder = core::Widen(working_folder);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                      &startup, &info)) {
    ThrowLastError("CreateProcessW " + command_line);
  }
  core::TUniqueHandle thread(info.hThread);
  return Process(core::TUniqueHandle(info.hProcess), info.dwProcessId);
}

Process Process::Adopt(core::TUniqueHandle process) {
  const DWORD id = GetProcessId(process.get());
  if (id == 0) ThrowLastError("GetProcessId");
  return Process(std::move(process), id);
}

Process::~Process() {
  if (process_) Kill();
}

bool Process::Running() const {
  return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
}

std::optional<DWORD> Process::WaitForExit(Milliseconds timeout) const {
  if (!process_) throw DriverError("WaitForExit: no process");
  const DWORD wait = WaitForSingleObject(process_.get(), static_cast<DWORD>(timeout.count()));
  if (wait == WAIT_TIMEOUT) return std::nullopt;
  if (wait != WAIT_OBJECT_0) ThrowLastError("WaitForSingleObject");
  DWORD code = 0;
  if (!GetExitCodeProcess(process_.get(), &code)) ThrowLastError("GetExitCodeProcess");
  return code;
}

void Process::Kill() {
  if (Running()) {
    TerminateProcess(process_.get(), 1);
    WaitForSingleObject(process_.get(), 10000);
  }
}

ThreadPause::ThreadPause(DWORD thread_id)
    : thread_(OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, thread_id)) {
  if (!thread_) ThrowLastError("OpenThread " + std::to_string(thread_id));
  if (SuspendThread(thread_.get()) == static_cast<DWORD>(-1)) ThrowLastError("SuspendThread");
  // SuspendThread only asks; reading the context waits until the thread has
  // stopped.
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  if (!GetThreadContext(thread_.get(), &context)) {
    ResumeThread(thread_.get());
    ThrowLastError("GetThreadContext");
  }
}

ThreadPause::~ThreadPause() { ResumeThread(thread_.get()); }

}  // namespace e2e
