// What SIGINT and SIGTERM leave: a process forked per case registers files,
// or runs a program, and is ended by the signal as it would have been.
#include "tools/setuparc/removal_on_signal.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "case_name.h"
#include "test_support.h"
#include "tools/setuparc/external_program.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ListFiles;
using testing_support::ReadFileBytes;
using testing_support::TempDir;
using testing_support::WriteFileBytes;

struct SignalCase {
  std::string name;
  int signal_number;
  bool registered;  // still registered when the signal comes
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class RemovalOnSignalTest : public ::testing::TestWithParam<SignalCase> {};

// Waits for pid and gives the signal that ended it, or -1.
int EndingSignal(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

TEST_P(RemovalOnSignalTest, RemovesWhatIsRegisteredAndEndsAsTheSignalWould) {
  const SignalCase& c = GetParam();
  TempDir dir;
  for (const char* name :
       {"release/setup.exe", "release/setup.0", "release/setup.002", "password", "other"}) {
    WriteFileBytes(dir.Path(name), std::string("bytes"));
  }
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    {
      setuparc::TRemovedOnSignal folder(dir.Path("release"), setuparc::TRemoval::FlatFolder);
      setuparc::TRemovedOnSignal file(dir.Path("password"), setuparc::TRemoval::File);
      if (c.registered) std::raise(c.signal_number);
    }
    std::raise(c.signal_number);
    ::_exit(0);
  }
  EXPECT_EQ(EndingSignal(pid), c.signal_number);
  if (c.registered) {
    EXPECT_EQ(ListFiles(dir.Path()), std::vector<std::string>{"other"});
    EXPECT_FALSE(fs::exists(testing_support::U8Path(dir.Path("release"))));
  } else {
    EXPECT_EQ(ListFiles(dir.Path()).size(), 5u);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, RemovalOnSignalTest,
                         ::testing::Values(SignalCase{"Terminate", SIGTERM, true},
                                           SignalCase{"Interrupt", SIGINT, true},
                                           SignalCase{"TerminateAfterwards", SIGTERM, false},
                                           SignalCase{"InterruptAfterwards", SIGINT, false}),
                         testing_support::CaseName());

// The program being run is stopped first, so it writes nothing after the
// removal and outlives no one.
TEST(RemovalOnSignalChild, StopsTheRunningProgram) {
  TempDir dir;
  const std::string marker = dir.Path("child.pid");
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setuparc::TRemovedOnSignal file(dir.Path("none"), setuparc::TRemoval::File);
    setuparc::RunProgram(
        "sh", {"-c", "echo $$ >\"$0.tmp\" && mv \"$0.tmp\" \"$0\" && exec sleep 60", marker});
    ::_exit(0);
  }
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(testing_support::U8Path(marker)) &&
         std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(testing_support::U8Path(marker)));
  // The marker comes from the program, a moment after RunProgram registered it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const pid_t sleeper = static_cast<pid_t>(std::stol(ReadFileBytes(marker)));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(EndingSignal(pid), SIGTERM);
  // Reaped by the handler: the program is gone, not orphaned.
  EXPECT_NE(::kill(sleeper, 0), 0);
  if (::kill(sleeper, 0) == 0) ::kill(sleeper, SIGKILL);
}

}  // namespace

#endif  // !_WIN32
