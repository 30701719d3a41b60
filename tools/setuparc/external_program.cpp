/*
 * Runs another program to its end and returns its output, with standard output and standard error
 * merged, and its exit code. Run exists once for Windows and once for POSIX, with the same course:
 * find the program, give it an empty standard input and the writing end of a pipe, close the own
 * copy of that end, read until the pipe ends, then wait for the exit code. The search takes only
 * the absolute folders of PATH, which ProgramSearchFolders picks out for both systems. Found tells
 * a program that is not there from one that could not be started, whose reason is then in Output.
 */
#include "external_program.h"

#include <cctype>

#ifdef _WIN32
#include <windows.h>

#include "core/system_error.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "removal_on_signal.h"
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/unique_handle.h"
#include "removal_on_signal.h"

// POSIX leaves this declaration to the program; posix_spawn gets it so that the child has the same
// environment as this process.
extern char** environ;
#endif

namespace setuparc {
namespace {

// One argument in the form CommandLineToArgvW reads back: backslashes are
// literal except in front of a quote, where they are doubled.
std::string QuoteArgument(const std::string& argument) {
  // An argument without blanks or quotes goes as it is, backslashes included: C:\dir stays C:\dir.
  // An empty one must be quoted, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    return argument;
  }
  std::string quoted = "\"";
  // Backslashes are held back until the character after them is known. In front of a quote, n of
  // them become 2n + 1, the last one escaping the quote: a\"b is written a\\\"b. At the end they
  // are doubled, so "a b\" closes as "a b\\".
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // The closing quote must not be escaped by backslashes at the end.
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

#ifdef _WIN32

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring EnvironmentVariable(const wchar_t* name) {
  // With no buffer the call returns the size including the final null; 0 means that the variable
  // is not set.
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::wstring();
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  // When the value fits, length excludes the null and is below size. If the variable has grown
  // between the two calls, length is the new size needed and the result is empty.
  value.resize(length < size ? length : 0);
  return value;
}

// The program's full path, found by the system's own search run on one PATH
// folder at a time: SearchPathW given no folder, like CreateProcessW, looks
// beside this program and in the current folder (perhaps a distribution
// someone else wrote) before PATH.
std::wstring FindProgram(const std::string& program) {
  std::wstring name = core::Widen(program);
  const std::size_t base = name.find_last_of(L"\\/:");
  // A name with a folder or drive in it is not looked up in PATH. Without a dot after the last
  // separator it gets .exe, so tools\pack becomes tools\pack.exe.
  if (base != std::wstring::npos) {
    if (name.find(L'.', base + 1) == std::wstring::npos) name += L".exe";
    return IsFile(name) ? name : std::wstring();
  }
  for (const std::string& folder :
       ProgramSearchFolders(core::Narrow(EnvironmentVariable(L"PATH")))) {
    const std::wstring wide_folder = core::Widen(folder);
    std::wstring found(MAX_PATH, L'\0');
    for (;;) {
      const DWORD length = SearchPathW(wide_folder.c_str(), name.c_str(), L".exe",
                                       static_cast<DWORD>(found.size()), found.data(), nullptr);
      // A length below the buffer's size is the path found, without its null, or 0 when this
      // folder has no such file; found is then empty and the next folder is tried.
      if (length < found.size()) {
        found.resize(length);
        break;
      }
      // Too small: length is the size needed.
      found.resize(length);
    }
    // SearchPathW finds folders too.
    if (!found.empty() && IsFile(found)) return found;
  }
  return std::wstring();
}

// The attribute list that lets the child inherit exactly the given handles,
// not whatever else is inheritable in this process.
class TInheritedHandles {
 public:
  explicit TInheritedHandles(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    // This first call is expected to fail: it only reports how many bytes a list with one
    // attribute takes.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    if (!InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      return;
    }
    // The list keeps a pointer to the handles and does not copy them, so handles_ is a member and
    // lives as long as the list.
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                   handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  ~TInheritedHandles() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  // list_ points into buffer_, so a copy would refer to the other object's memory and delete its
  // list a second time.
  TInheritedHandles(const TInheritedHandles&) = delete;
  TInheritedHandles& operator=(const TInheritedHandles&) = delete;

  // Null when the list could not be built.
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

std::string ReadAll(HANDLE pipe) {
  std::string output;
  char buffer[4096];
  DWORD n = 0;
  // Ends with ERROR_BROKEN_PIPE once every writer has closed its end.
  while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) output.append(buffer, n);
  return output;
}

// Turns CR LF into LF and keeps a CR that stands alone: "a\r\nb\rc" becomes "a\nb\rc".
std::string WithoutCarriageReturns(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i];
  }
  return plain;
}

TProgramRun Run(const std::string& program, const std::vector<std::string>& arguments) {
  TProgramRun run;
  const std::wstring path = FindProgram(program);
  if (path.empty()) return run;
  run.Found = true;

  // Handles must be inheritable even when they are named in an attribute list. This applies to
  // both ends of the pipe, so the reading end has it taken away again below.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  core::TUniqueHandle reader;
  core::TUniqueHandle writer;
  if (!CreatePipe(reader.receive(), writer.receive(), &inheritable, 0) ||
      !SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0)) {
    run.Output = "cannot start " + program + ": " + core::SystemErrorText(GetLastError());
    return run;
  }
  core::TUniqueHandle nothing(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!nothing) {
    run.Output = "cannot start " + program + ": " + core::SystemErrorText(GetLastError());
    return run;
  }

  // Must stay alive until CreateProcessW has returned, as startup only points to its list. The
  // writing end is named once although it serves as both output and error.
  TInheritedHandles inherited({nothing.get(), writer.get()});
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nothing.get();
  startup.StartupInfo.hStdOutput = writer.get();
  startup.StartupInfo.hStdError = writer.get();
  startup.lpAttributeList = inherited.get();
  DWORD flags = CREATE_NO_WINDOW;
  // CreateProcessW takes startup for the extended structure only with this flag, so it is set only
  // when there is a list.
  if (inherited.get() != nullptr) flags |= EXTENDED_STARTUPINFO_PRESENT;

  // CreateProcessW may write into the command line, so it needs a buffer of its own. The path is
  // passed separately as well, which leaves nothing to search for.
  std::wstring command_line = core::Widen(WindowsCommandLine(core::Narrow(path), arguments));
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(path.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                      nullptr, &startup.StartupInfo, &started)) {
    run.Output = "cannot start " + program + ": " + core::SystemErrorText(GetLastError());
    return run;
  }
  const core::TUniqueHandle process(started.hProcess);
  const core::TUniqueHandle thread(started.hThread);
  // Only the child may hold the writing end now, or the reading never ends.
  writer.reset();
  nothing.reset();

  const TChildStoppedOnSignal stopped(process.get());
  // Reading comes before waiting: a child that fills the pipe stops until someone reads, and
  // waiting first would then never end.
  run.Output = WithoutCarriageReturns(ReadAll(reader.get()));
  // Stays -1 if the exit code cannot be fetched.
  DWORD code = static_cast<DWORD>(-1);
  WaitForSingleObject(process.get(), INFINITE);
  GetExitCodeProcess(process.get(), &code);
  run.ExitCode = static_cast<int>(code);
  return run;
}

#else

// Ties the init and destroy calls of the spawn actions together, so that every return from Run
// releases them. Copying is ruled out because the copy would be destroyed twice.
class TSpawnActions {
 public:
  TSpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~TSpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  TSpawnActions(const TSpawnActions&) = delete;
  TSpawnActions& operator=(const TSpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

std::string ReadAll(int fd) {
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // 0 means that every writing end is closed. An error ends the reading too, and what came
    // before it is kept.
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  return output;
}

// Follows symbolic links and asks for a regular file, since X_OK alone is also granted for a
// folder that may be searched.
bool IsExecutableFile(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The program's path from PATH's absolute folders alone: posix_spawnp, like
// execvp, takes an empty entry for the current folder.
std::string FindProgram(const std::string& program) {
  // As in a shell, a name with a slash is a path already. It is not checked here; Run learns from
  // posix_spawn whether it exists.
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string value;
  if (path != nullptr) {
    value = path;
  } else {
    // No PATH: the system's default, as execvp has it.
    value.resize(::confstr(_CS_PATH, nullptr, 0));
    if (!value.empty()) ::confstr(_CS_PATH, value.data(), value.size());
    // confstr counts and writes the final null; going through c_str() drops it from the string.
    value = value.c_str();
  }
  for (const std::string& folder : ProgramSearchFolders(value)) {
    const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + program;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::string();
}

// A child ended by a signal gives 128 plus its number, as shells do: signal 9 gives 137. -1 means
// that no exit status could be had.
int WaitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// The reading end of a pipe that holds text, its writing end closed; -1 with
// the reason in why when that fails. Kept above the standard descriptors and
// kPipedTextPath's number, so moving it there never meets itself.
int PipeHolding(const std::string& text, std::string& why) {
  int ends[2];
  // The whole text is written before any child exists to read it, so more than the pipe can hold
  // would block here for good.
  if (text.size() > kMaxPipedText) {
    why = "the text for the pipe is too long";
    return -1;
  }
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    why = std::strerror(errno);
    return -1;
  }
  const core::TUniqueDescriptor reader(ends[0]);
  core::TUniqueDescriptor writer(ends[1]);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(writer.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = std::strerror(errno);
      return -1;
    }
    done += static_cast<std::size_t>(n);
  }
  writer.reset();
  // Takes the lowest free number from 10 up. The original reading end closes on return, and the
  // caller owns the duplicate.
  const int high = ::fcntl(reader.get(), F_DUPFD_CLOEXEC, 10);
  if (high < 0) why = std::strerror(errno);
  return high;
}

TProgramRun Run(const std::string& program, const std::vector<std::string>& arguments,
                const std::string* piped_text) {
  TProgramRun run;
  std::string why;
  core::TUniqueDescriptor piped(piped_text == nullptr ? -1 : PipeHolding(*piped_text, why));
  if (piped_text != nullptr) {
    if (!piped) {
      // Found is set although no search was made: the failure lies in the pipe and says nothing
      // about the program being absent.
      run.Found = true;
      run.Output = "cannot start " + program + ": " + why;
      return run;
    }
  }
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    run.Found = true;
    run.Output = "cannot start " + program + ": " + std::strerror(errno);
    return run;
  }
  const core::TUniqueDescriptor reader(ends[0]);
  core::TUniqueDescriptor writer(ends[1]);

  TSpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The actions run in the child in this order. The writing end is copied to 1 and 2 before 3 is
  // filled, because it may itself be number 3. dup2 onto a different number also clears
  // close-on-exec, so these copies survive while the originals close.
  posix_spawn_file_actions_adddup2(actions.get(), writer.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(actions.get(), writer.get(), STDERR_FILENO);
  if (piped) posix_spawn_file_actions_adddup2(actions.get(), piped.get(), 3);

  std::vector<char*> argv;
  // The child sees the name as the caller gave it, not the path found. The pointers refer to the
  // caller's strings, which outlive the spawn.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const std::string path = FindProgram(program);
  if (path.empty()) return run;
  pid_t pid = 0;
  const int error = posix_spawn(&pid, path.c_str(), actions.get(), nullptr, argv.data(), environ);
  // While this process holds a writing end, ReadAll would never see the end of the pipe.
  writer.reset();
  // ENOENT for a file that is there: its interpreter or loader is missing,
  // so the program was found and cannot be started.
  if (error == ENOENT && ::access(path.c_str(), F_OK) != 0) return run;
  run.Found = true;
  if (error != 0) {
    run.Output = "cannot start " + program + ": " + std::strerror(error);
    return run;
  }
  piped.reset();
  const TChildStoppedOnSignal stopped(pid);
  run.Output = ReadAll(reader.get());
  // Only after ReadAll, since a child blocked on a full pipe would never exit.
  run.ExitCode = WaitForExit(pid);
  return run;
}

#endif

}  // namespace

#ifdef _WIN32
TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  return Run(program, arguments);
}
#else
TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  return Run(program, arguments, nullptr);
}

TProgramRun RunProgramWithPipedText(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::string& text) {
  return Run(program, arguments, &text);
}
#endif

// Keeps the order of PATH and drops entries that are not absolute: on POSIX "/usr/bin::bin:/opt"
// gives /usr/bin and /opt.
std::vector<std::string> ProgramSearchFolders(const std::string& path) {
#ifdef _WIN32
  constexpr char kSeparator = ';';
#else
  constexpr char kSeparator = ':';
#endif
  std::vector<std::string> folders;
  std::size_t from = 0;
  // An index equal to the size is still a valid start: it stands for the empty entry after a final
  // separator, or for an empty PATH. After the last entry, from is size + 1 and the loop ends.
  while (from <= path.size()) {
    std::size_t to = path.find(kSeparator, from);
    if (to == std::string::npos) to = path.size();
    std::string folder = path.substr(from, to - from);
    from = to + 1;
#ifdef _WIN32
    // Windows allows an entry in quotes; they are not part of the folder's name and would make the
    // test for an absolute path fail.
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"') {
      folder = folder.substr(1, folder.size() - 2);
    }
    // Only "C:\..." and "\\server\share\..." are absolute: "C:bin" and "\bin"
    // depend on the current folder of a drive.
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    const bool absolute =
        (folder.size() >= 3 && std::isalpha(static_cast<unsigned char>(folder[0])) &&
         folder[1] == ':' && separator(folder[2])) ||
        (folder.size() >= 3 && separator(folder[0]) && separator(folder[1]) &&
         !separator(folder[2]));
#else
    const bool absolute = !folder.empty() && folder.front() == '/';
#endif
    if (absolute) folders.push_back(folder);
  }
  return folders;
}

// Program and arguments follow different quoting rules, so the program does not go through
// QuoteArgument. It must not contain a quote itself, which no Windows file name can.
std::string WindowsCommandLine(const std::string& program,
                               const std::vector<std::string>& arguments) {
  // The program name is read up to the next quote, with no escapes at all.
  std::string line = "\"" + program + "\"";
  for (const std::string& argument : arguments) line += " " + QuoteArgument(argument);
  return line;
}

}  // namespace setuparc
