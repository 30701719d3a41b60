/*
 * Wraps what differs between Windows and other systems: arguments, the program's path and terminal
 * tests. Questions, errors and the progress bar go to stderr, so stdout stays free for a command's
 * results. TProgressBar asks StderrIsTerminal once, when it is made, and draws nothing without a
 * terminal; TConsoleUi asks StdinIsTerminal anew for each question.
 */
#include "console.h"

#include <cstdio>
#include <filesystem>
#include <iostream>

#include "tools/cli/shown_name.h"

#ifdef _WIN32
#include <windows.h>
#include <io.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "core/utf8.h"
#include "core/win32_handles.h"
#else
#include <unistd.h>
#endif

namespace setuparc {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int count = 0;
  const core::TLocalMemory<wchar_t**> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> args;
  // wide is null when the split fails, and the result is then an empty list.
  for (int i = 0; wide && i < count; ++i) args.push_back(core::Narrow(wide.get()[i]));
  return args;
#else
  return std::vector<std::string>(argv, argv + argc);
#endif
}

std::string ProgramPath() {
#ifdef _WIN32
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::string();
    // A return value equal to the buffer size means the path was cut, so the buffer doubles (260,
    // 520, 1040) until n is smaller.
    if (n < path.size()) return core::Narrow(path.substr(0, n));
    path.resize(path.size() * 2);
  }
#else
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.string();
#endif
}

void PrepareConsole() {
#ifdef _WIN32
  SetConsoleOutputCP(CP_UTF8);
#endif
}

bool StdinIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdin)) != 0;
#else
  return isatty(STDIN_FILENO) != 0;
#endif
}

bool StderrIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(STDERR_FILENO) != 0;
#endif
}

bool ReadLine(std::string& line) { return static_cast<bool>(std::getline(std::cin, line)); }

void TConsoleUi::ShowError(const std::string& text) {
  std::cerr << "setuparc: " << text << std::endl;
}

bool TConsoleUi::AskVolume(const std::string& text) {
  if (!StdinIsTerminal()) return false;
  std::cerr << text << " [Enter = OK, c = Cancel] " << std::flush;
  std::string answer;
  // End of input counts as a refusal, just as c does.
  return ReadLine(answer) && answer != "c" && answer != "C";
}

TProgressBar::TProgressBar() : enabled_(StderrIsTerminal()) {}

TProgressBar::~TProgressBar() { Done(); }

void TProgressBar::Show(int percent, const std::string& name) {
  if (!enabled_) return;
  // A new percentage is always drawn; a new name only now and then, so that
  // thousands of small files do not cost a terminal write each.
  const auto now = std::chrono::steady_clock::now();
  if (percent == last_percent_ && now - last_drawn_ < std::chrono::milliseconds(100)) return;
  last_percent_ = percent;
  last_drawn_ = now;
  constexpr int kWidth = 30;
  // percent must lie in 0 to 100, or the count of blanks below could go negative; 50 gives 15 of
  // the 30 marks.
  const int filled = percent * kWidth / 100;
  std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(kWidth - filled), ' ');
  // Keep the line short enough not to wrap on an ordinary terminal.
  std::string shown = cli::ShownName(name);
  if (shown.size() > 40) {
    // Keeps the last 37 bytes, which with the dots makes 40; the loop then moves past UTF-8
    // continuation bytes so that the cut does not split a character.
    std::size_t cut = shown.size() - 37;
    while (cut < shown.size() && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) ++cut;
    shown = "..." + shown.substr(cut);
  }
  std::fprintf(stderr, "\r%3d%% [%s] %-40s", percent, bar.c_str(), shown.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void TProgressBar::Done() {
  // Makes a second call, such as the destructor's after an explicit one, do nothing.
  if (!drawn_) return;
  std::fputc('\n', stderr);
  drawn_ = false;
}

}  // namespace setuparc
