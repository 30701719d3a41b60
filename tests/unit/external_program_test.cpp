// Running other programs: exit codes, output, arguments passed as they are.
#include "tools/setuparc/external_program.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "case_name.h"

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "core/utf8.h"
#include "core/win32_handles.h"
#endif

namespace {

struct RunCase {
  std::string name;
  std::string program;
  std::vector<std::string> arguments;
  bool found;
  int exit_code;
  std::string output;
  // Handed over a pipe at kPipedTextPath (POSIX only).
  std::optional<std::string> piped_text = std::nullopt;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class RunProgramTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunProgramTest, ReportsWhatHappened) {
  const RunCase& c = GetParam();
  setuparc::TProgramRun run;
#ifndef _WIN32
  if (c.piped_text) {
    run = setuparc::RunProgramWithPipedText(c.program, c.arguments, *c.piped_text);
  } else {
    run = setuparc::RunProgram(c.program, c.arguments);
  }
#else
  run = setuparc::RunProgram(c.program, c.arguments);
#endif
  EXPECT_EQ(run.Found, c.found);
  EXPECT_EQ(run.ExitCode, c.exit_code);
  EXPECT_EQ(run.Output, c.output);
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Programs, RunProgramTest,
    ::testing::Values(
        RunCase{"Missing", "zemrid-no-such-program", {}, false, -1, ""},
        RunCase{"ExitCode", "cmd.exe", {"/c", "exit", "3"}, true, 3, ""},
        // ".exe" is added, and the output's CR LF becomes LF.
        RunCase{"OutputWithoutExtension", "cmd", {"/c", "echo", "hello"}, true, 0, "hello\n"}),
    testing_support::CaseName());
#else
INSTANTIATE_TEST_SUITE_P(
    Programs, RunProgramTest,
    ::testing::Values(RunCase{"Missing", "zemrid-no-such-program", {}, false, -1, ""},
                      RunCase{"MissingPath", "/nonexistent/zemrid-program", {}, false, -1, ""},
                      RunCase{"BothStreamsAndExitCode",
                              "sh",
                              {"-c", "echo out; echo err >&2; exit 7"},
                              true,
                              7,
                              "out\nerr\n"},
                      // No shell in between: nothing is expanded, split or unquoted.
                      RunCase{"ArgumentsAsTheyAre",
                              "printf",
                              {"[%s]", "a b", "$HOME", "\"q\" 'x'", "", "*", "back\\slash\\"},
                              true,
                              0,
                              "[a b][$HOME][\"q\" 'x'][][*][back\\slash\\]"},
                      // Standard input is empty: cat ends at once instead of waiting.
                      RunCase{"EmptyInput", "cat", {}, true, 0, ""},
                      RunCase{"KilledBySignal", "sh", {"-c", "kill -TERM $$"}, true, 128 + 15, ""}),
    testing_support::CaseName());
#endif

#ifndef _WIN32
// sh reading the piped text as its $1: the text comes once, through a pipe,
// and the pipe ends with it, so a reader that waits for more is not left hanging.
RunCase Piped(const std::string& name, const std::string& script, const std::string& text,
              int exit_code, const std::string& output) {
  return {name,   "sh", {"-c", script, "sh", setuparc::kPipedTextPath}, true, exit_code,
          output, text};
}

INSTANTIATE_TEST_SUITE_P(
    PipedTexts, RunProgramTest,
    ::testing::Values(
        Piped("Password", "test -p \"$1\" && cat \"$1\"", "s3cret\n", 0, "s3cret\n"),
        Piped("EmptyText", "cat \"$1\"; echo end", "", 0, "end\n"),
        Piped("ReadTwice", "cat \"$1\"; cat \"$1\"; echo end", "once\n", 0, "once\nend\n"),
        Piped("LongestText", "wc -c <\"$1\"", std::string(setuparc::kMaxPipedText, 'x'), 0,
              std::to_string(setuparc::kMaxPipedText) + "\n"),
        Piped("TooLong", "cat \"$1\"", std::string(setuparc::kMaxPipedText + 1, 'x'), -1,
              "cannot start sh: the text for the pipe is too long")),
    testing_support::CaseName());
#endif

struct CommandLineCase {
  std::string name;
  std::vector<std::string> arguments;
  std::string line;
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class WindowsCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

constexpr const char* kProgram = "C:\\Program Files\\osslsigncode\\osslsigncode.exe";

TEST_P(WindowsCommandLineTest, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(setuparc::WindowsCommandLine(kProgram, GetParam().arguments),
            std::string("\"") + kProgram + "\"" + GetParam().line);
}

#ifdef _WIN32
// The system's own parser gives back exactly what went in.
TEST_P(WindowsCommandLineTest, CommandLineToArgvWGivesTheArgumentsBack) {
  const std::wstring line =
      core::Widen(setuparc::WindowsCommandLine(kProgram, GetParam().arguments));
  int count = 0;
  const core::TLocalMemory<wchar_t**> parsed(CommandLineToArgvW(line.c_str(), &count));
  ASSERT_TRUE(parsed);
  std::vector<std::string> back;
  for (int i = 0; i < count; ++i) back.push_back(core::Narrow(parsed.get()[i]));
  std::vector<std::string> expected = {kProgram};
  expected.insert(expected.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  EXPECT_EQ(back, expected);
}
#endif

INSTANTIATE_TEST_SUITE_P(
    Arguments, WindowsCommandLineTest,
    ::testing::Values(
        CommandLineCase{"Plain", {"sign", "-h", "sha256"}, " sign -h sha256"},
        CommandLineCase{"Empty", {""}, " \"\""},
        CommandLineCase{"Spaces", {"Zemrid-1 v2.0", "a\tb"}, " \"Zemrid-1 v2.0\" \"a\tb\""},
        CommandLineCase{"Quotes", {"say \"hi\""}, " \"say \\\"hi\\\"\""},
        // Backslashes are literal unless a quote follows, the closing one included.
        CommandLineCase{"FolderPath", {"C:\\dist\\setup.exe"}, " C:\\dist\\setup.exe"},
        CommandLineCase{"FolderWithSpace", {"C:\\my dist\\"}, " \"C:\\my dist\\\\\""},
        CommandLineCase{"BackslashesBeforeQuote", {"a\\\\\"b"}, " \"a\\\\\\\\\\\"b\""},
        CommandLineCase{"Turkish", {"Kurulum ğüşiöç İ"}, " \"Kurulum ğüşiöç İ\""}),
    testing_support::CaseName());

}  // namespace
