// Running other programs: exit codes, output, arguments passed as they are.
#include "tools/setuparc/external_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "case_name.h"
#include "test_support.h"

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
// A file that is there but cannot run is found, and says why it did not
// start: a caller that needs its verdict must not take it for missing.
TEST(RunProgram, FoundButNotStartable) {
  testing_support::TempDir dir;
  for (const auto& [name, content] :
       {std::pair<const char*, const char*>{"no-interpreter", "#!/nonexistent/sh\nexit 0\n"},
        {"not-a-program", "\x01\x02 neither ELF nor a script\n"}}) {
    const std::string path = dir.Path(name);
    testing_support::WriteFileBytes(path, std::string(content));
    std::filesystem::permissions(testing_support::U8Path(path), std::filesystem::perms::owner_all);
    const setuparc::TProgramRun run = setuparc::RunProgram(path, {});
    EXPECT_TRUE(run.Found) << name;
    EXPECT_EQ(run.ExitCode, -1) << name;
    EXPECT_EQ(run.Output.rfind("cannot start " + path + ": ", 0), 0u) << name << ": " << run.Output;
  }
}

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

struct SearchFoldersCase {
  std::string name;
  std::string path;
  std::vector<std::string> folders;
};

void PrintTo(const SearchFoldersCase& c, std::ostream* os) { *os << c.name; }

class ProgramSearchFoldersTest : public ::testing::TestWithParam<SearchFoldersCase> {};

TEST_P(ProgramSearchFoldersTest, KeepsAbsoluteFoldersOnly) {
  EXPECT_EQ(setuparc::ProgramSearchFolders(GetParam().path), GetParam().folders);
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Paths, ProgramSearchFoldersTest,
    ::testing::Values(
        SearchFoldersCase{"Empty", "", {}},
        SearchFoldersCase{"Absolute",
                          "C:\\windows\\system32;D:/tools/;\\\\server\\share\\bin",
                          {"C:\\windows\\system32", "D:/tools/", "\\\\server\\share\\bin"}},
        SearchFoldersCase{
            "Quoted", "\"C:\\Program Files\\x\";C:\\y", {"C:\\Program Files\\x", "C:\\y"}},
        // Each of these depends on the current folder, of the process or of a drive.
        SearchFoldersCase{"CurrentFolderEntries",
                          "C:\\a;;.;bin;..\\bin;C:bin;\\bin;\"\";C:\\b",
                          {"C:\\a", "C:\\b"}}),
    testing_support::CaseName());
#else
INSTANTIATE_TEST_SUITE_P(
    Paths, ProgramSearchFoldersTest,
    ::testing::Values(SearchFoldersCase{"Empty", "", {}},
                      SearchFoldersCase{"Absolute", "/usr/bin:/opt/x/", {"/usr/bin", "/opt/x/"}},
                      // An empty entry is the current folder, as execvp reads it.
                      SearchFoldersCase{"CurrentFolderEntries",
                                        ":/usr/bin::.:bin:../bin:/bin:",
                                        {"/usr/bin", "/bin"}}),
    testing_support::CaseName());
#endif

namespace fs = std::filesystem;

// The current folder, put back at the end of the test.
class ScopedCurrentFolder {
 public:
  explicit ScopedCurrentFolder(const fs::path& folder) : old_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~ScopedCurrentFolder() {
    std::error_code error;
    fs::current_path(old_, error);
  }
  ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
  ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

 private:
  fs::path old_;
};

struct PlantedCase {
  std::string name;
  // "{planted}" stands for the planted program's folder, the current one.
  std::string path;
  bool found;
};

void PrintTo(const PlantedCase& c, std::ostream* os) { *os << c.name; }

class PlantedProgramTest : public ::testing::TestWithParam<PlantedCase> {};

#ifdef _WIN32
constexpr char kSeparator = ';';
// Windows' own programs stay reachable, so only the planted one can be missed.
std::string SystemFolder() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  return core::Narrow(std::wstring(folder, length));
}
std::string ThisProgram() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return core::Narrow(std::wstring(path, length));
}
#else
constexpr char kSeparator = ':';
std::string SystemFolder() { return "/usr/bin:/bin"; }
#endif

// A program that someone else put in the current folder runs only when PATH
// names its folder absolutely.
TEST_P(PlantedProgramTest, RunsOnlyFromAnAbsolutePathFolder) {
  const PlantedCase& c = GetParam();
  testing_support::TempDir dir;
  const std::string planted = dir.Path("planted");
  fs::create_directories(testing_support::U8Path(planted));
#ifdef _WIN32
  // This test program itself, which ends at once when it runs no test.
  fs::copy_file(testing_support::U8Path(ThisProgram()),
                testing_support::U8Path(planted) / "zemrid-planted.exe");
  const std::vector<std::string> arguments = {"--gtest_filter=NoSuchTest"};
#else
  testing_support::WriteFileBytes(planted + "/zemrid-planted", "#!/bin/sh\nexit 0\n");
  fs::permissions(testing_support::U8Path(planted) / "zemrid-planted", fs::perms::owner_all);
  const std::vector<std::string> arguments;
#endif
  std::string path = c.path;
  for (std::size_t at; (at = path.find("{planted}")) != std::string::npos;) {
    path.replace(at, 9, planted);
  }
  const testing_support::ScopedEnvironmentVariable path_variable(
      "PATH", SystemFolder() + kSeparator + path);
  const ScopedCurrentFolder current(testing_support::U8Path(planted));

  const setuparc::TProgramRun run = setuparc::RunProgram("zemrid-planted", arguments);
  EXPECT_EQ(run.Found, c.found);
  EXPECT_EQ(run.ExitCode, c.found ? 0 : -1) << run.Output;
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Paths, PlantedProgramTest,
    ::testing::Values(PlantedCase{"NotOnPath", "", false}, PlantedCase{"EmptyEntry", ";", false},
                      PlantedCase{"DotEntry", ".", false},
                      PlantedCase{"RelativeEntry", "..\\planted", false},
                      PlantedCase{"AbsoluteEntry", "{planted}", true},
                      PlantedCase{"QuotedAbsoluteEntry", "\"{planted}\"", true}),
    testing_support::CaseName());

// SearchPathW left to itself looks in this program's folder before PATH.
TEST(ProgramSearchTest, NeverLooksBesideThisProgram) {
  const fs::path beside =
      testing_support::U8Path(ThisProgram()).parent_path() / "zemrid-beside-the-tests.exe";
  fs::copy_file(testing_support::U8Path(ThisProgram()), beside,
                fs::copy_options::overwrite_existing);
  const testing_support::ScopedEnvironmentVariable path_variable("PATH", SystemFolder());
  const setuparc::TProgramRun run =
      setuparc::RunProgram("zemrid-beside-the-tests", {"--gtest_filter=NoSuchTest"});
  std::error_code error;
  fs::remove(beside, error);
  EXPECT_FALSE(run.Found);
}
#else
INSTANTIATE_TEST_SUITE_P(Paths, PlantedProgramTest,
                         ::testing::Values(PlantedCase{"NotOnPath", "", false},
                                           PlantedCase{"EmptyEntry", ":", false},
                                           PlantedCase{"DotEntry", ".", false},
                                           PlantedCase{"RelativeEntry", "../planted", false},
                                           PlantedCase{"AbsoluteEntry", "{planted}", true}),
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
