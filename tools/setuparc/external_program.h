// Runs another program, such as osslsigncode, and collects what it says.
// Never through a shell: each argument reaches the program as it is.
#pragma once

#include <string>
#include <vector>

namespace setuparc {

struct TProgramRun {
  // False only when no such program was found. One that was found but could
  // not be started (not a program, its interpreter missing) counts as found,
  // with ExitCode -1 and the reason in Output.
  bool Found = false;
  // A program ended by a signal (POSIX) gives 128 + the signal's number, as
  // in a shell.
  int ExitCode = -1;
  // Its standard output and error together, in the order written; on Windows
  // with CR LF turned into LF.
  std::string Output;
};

// The folders of a PATH value that a program is looked up in, in order: the
// absolute ones only. An empty or relative entry would mean the current
// folder, which may be one someone else wrote (a distribution being checked),
// and a program planted there must never run. On Windows entries are split at
// ';' and may be quoted; elsewhere split at ':'.
std::vector<std::string> ProgramSearchFolders(const std::string& path);

// Runs program (a name looked up in PATH's ProgramSearchFolders, or a path
// with a folder in it) with arguments and an empty standard input, and waits
// until it ends. Neither the current folder nor this program's own is
// searched; on Windows a name without an extension gets ".exe".
TProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments);

#ifndef _WIN32
// The file name under which a program run by RunProgramWithPipedText reads
// the text: a descriptor it inherits, the reading end of a pipe.
inline constexpr char kPipedTextPath[] = "/dev/fd/3";
// The most text a pipe takes before its reader starts.
inline constexpr std::size_t kMaxPipedText = 4096;

// RunProgram, with text (at most kMaxPipedText bytes) readable at
// kPipedTextPath: a pipe whose writing end is closed once the text is in, so
// a secret reaches the program without ever lying on disk.
TProgramRun RunProgramWithPipedText(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::string& text);
#endif

// The command line that makes CommandLineToArgvW (and so a Windows program's
// argv) give back program and arguments exactly. program must not contain '"'.
std::string WindowsCommandLine(const std::string& program,
                               const std::vector<std::string>& arguments);

}  // namespace setuparc
