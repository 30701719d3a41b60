// Pages and documents opened under Wine: Wine 8's desktop (explorer.exe) answers the whole
// route and opens the request in its own process; a thread without a COM apartment reaches
// no desktop shell. ShellOpen then opens directly only where the process is not elevated.
// Wine 8 starts every process elevated, this test too; the limited token linked to its own
// starts shell_open_host.exe without elevation. The "open" recorder sees each request.
#include "shell/desktop_shell_open.h"

#include <windows.h>
#include <exdisp.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <optional>
#include <string>
#include <thread>

#include "case_name.h"
#include "common.h"
#include "core/win32_handles.h"
#include "files.h"
#include "platform/elevation.h"
#include "process.h"
#include "shell/shell_open.h"
#include "shell_open.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr Milliseconds kStepTimeout(30000);
constexpr char kDocumentFolder[] = "C:\\Program Files (x86)\\Zemrid1v2 Ğüş";

bool RecorderRunning() {
  const core::TUniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) ThrowLastError("CreateToolhelp32Snapshot");
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    if (CompareStringOrdinal(entry.szExeFile, -1, L"open_recorder.exe", -1, TRUE) == CSTR_EQUAL) {
      return true;
    }
  }
  return false;
}

// Every recorder the request started has been created once the open call returns:
// when none runs any more, the log is complete.
std::vector<std::string> AllOpened() {
  EXPECT_TRUE(WaitUntil([] { return !RecorderRunning(); }, kStepTimeout));
  return OpenedSoFar();
}

// Programs started by this test process since the fixture began: a job holds this
// process and everything it starts, but not what another process (the desktop
// shell) starts for it.
class StartedHere {
 public:
  StartedHere() : job_(CreateJobObjectW(nullptr, nullptr)) {
    if (!job_) ThrowLastError("CreateJobObjectW");
    if (!AssignProcessToJobObject(job_.get(), GetCurrentProcess())) {
      ThrowLastError("AssignProcessToJobObject");
    }
  }
  DWORD Count() const {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!QueryInformationJobObject(job_.get(), JobObjectBasicAccountingInformation, &info,
                                   sizeof(info), nullptr)) {
      ThrowLastError("QueryInformationJobObject");
    }
    return info.TotalProcesses - 1;  // this process
  }

 private:
  core::TUniqueHandle job_;
};

// Runs `open` on a thread of its own, inside a COM apartment (as setup.exe's window
// thread) or without one.
template <class Open>
void OnThread(bool with_apartment, const Open& open) {
  std::thread thread([&] {
    if (with_apartment) {
      const core::TComApartment com;
      open();
    } else {
      open();
    }
  });
  thread.join();
}

// The prefix's desktop (explorer.exe) and COM services start with the first program
// that needs them, as its children: started before the counting begins.
void StartDesktopShell() {
  OnThread(true, [] {
    core::TComPtr<IShellWindows> windows;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                              IID_IShellWindows, windows.receive_void()));
  });
}

// The signed-in user's token without elevation: under Wine 8 the limited token linked to
// this process's elevated one, which CreateProcessAsUserW takes as it is.
core::TUniqueHandle LimitedToken() {
  core::TUniqueHandle own;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, own.receive())) {
    ThrowLastError("OpenProcessToken");
  }
  TOKEN_LINKED_TOKEN linked{};
  DWORD size = 0;
  if (!GetTokenInformation(own.get(), TokenLinkedToken, &linked, sizeof(linked), &size)) {
    ThrowLastError("GetTokenInformation TokenLinkedToken");
  }
  return core::TUniqueHandle(linked.LinkedToken);
}

// Runs shell_open_host.exe with the limited token; its exit code (0: not elevated).
DWORD OpenInLimitedHost(const std::string& target, bool with_apartment) {
  const core::TUniqueHandle token = LimitedToken();
  StartOptions options;
  options.arguments.push_back(target);
  if (with_apartment) options.arguments.push_back("apartment");
  options.token = token.get();
  const Process host = Process::Start(WindowsPathFromUnix(ZEMRID_SHELL_OPEN_HOST_EXE), options);
  const std::optional<DWORD> code = host.WaitForExit(kStepTimeout);
  if (!code) throw DriverError("shell_open_host.exe did not end");
  return *code;
}

// The recorder registered for both targets, the document written, the desktop shell
// started, and from then on the programs started here counted.
template <class Case>
class OpenTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ClearOpened();
    const std::string recorder = WindowsPathFromUnix(ZEMRID_E2E_RECORDER_EXE);
    RegisterOpenRecorderForScheme(recorder, "http");
    RegisterOpenRecorderForExtension(recorder, ".rtf");
    CreateFolders(kDocumentFolder);
    WriteFileBytes(Document(), "{\\rtf1 okubeni}");
    StartDesktopShell();
    started_here_.emplace();
  }

  static std::string Document() { return std::string(kDocumentFolder) + "\\okubeni.rtf"; }
  std::string Target() const {
    return this->GetParam().document ? Document() : "http://www.zemrid.com/sayfa?a=1&b=2";
  }

  std::optional<StartedHere> started_here_;
};

struct DesktopCase {
  const char* name;
  bool with_apartment;
  bool document;  // else the web address
  // Under Wine 8 the desktop (explorer.exe) answers every step of the route.
  bool desktop_shell_answers;
};

using DesktopShellOpenTest = OpenTest<DesktopCase>;

TEST_P(DesktopShellOpenTest, DesktopShellOpensOnlyWhenItAnswers) {
  const DesktopCase& c = GetParam();
  bool answered = !c.desktop_shell_answers;
  OnThread(c.with_apartment, [&] { answered = setup::shell::OpenThroughDesktopShell(Target()); });
  EXPECT_EQ(answered, c.desktop_shell_answers);
  if (c.desktop_shell_answers) {
    EXPECT_THAT(AllOpened(), ElementsAre(Target()));
  } else {
    EXPECT_THAT(AllOpened(), IsEmpty()) << "nothing opens when the shell did not answer";
  }
  EXPECT_EQ(started_here_->Count(), 0u) << "the desktop shell's process opens, never this one";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DesktopShellOpenTest,
    ::testing::Values(DesktopCase{"WebAddressThroughTheDesktop", true, false, true},
                      DesktopCase{"DocumentThroughTheDesktop", true, true, true},
                      DesktopCase{"WebAddressWithoutApartment", false, false, false},
                      DesktopCase{"DocumentWithoutApartment", false, true, false}),
    testing_support::CaseName());

struct ShellOpenCase {
  const char* name;
  bool limited;  // opened by shell_open_host.exe without elevation, else by this process
  bool with_apartment;
  bool document;  // else the web address
  bool opens;
  // Programs started from this process and its children: the host, and the program the
  // host opened directly; none that the desktop shell opened.
  DWORD started_here;
};

using ShellOpenTest = OpenTest<ShellOpenCase>;

TEST_P(ShellOpenTest, OpensAsTheUserOrNotAtAll) {
  const ShellOpenCase& c = GetParam();
  if (c.limited) {
    EXPECT_EQ(OpenInLimitedHost(Target(), c.with_apartment), 0u) << "the host ran elevated";
  } else {
    ASSERT_TRUE(setup::platform::ProcessIsElevated()) << "Wine 8 starts every process elevated";
    OnThread(c.with_apartment, [&] { setup::shell::ShellOpen(Target()); });
  }
  if (c.opens) {
    EXPECT_THAT(WaitForOpened(1, kStepTimeout), ElementsAre(Target()));
    EXPECT_THAT(AllOpened(), ElementsAre(Target()));
  } else {
    EXPECT_THAT(AllOpened(), IsEmpty()) << "an elevated process opens nothing itself";
  }
  EXPECT_EQ(started_here_->Count(), c.started_here);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ShellOpenTest,
    ::testing::Values(
        ShellOpenCase{"WebAddressThroughTheDesktop", false, true, false, true, 0},
        ShellOpenCase{"DocumentThroughTheDesktop", false, true, true, true, 0},
        ShellOpenCase{"WebAddressElevatedWithoutDesktopShell", false, false, false, false, 0},
        ShellOpenCase{"DocumentElevatedWithoutDesktopShell", false, false, true, false, 0},
        ShellOpenCase{"WebAddressLimitedThroughTheDesktop", true, true, false, true, 1},
        ShellOpenCase{"WebAddressLimitedWithoutDesktopShell", true, false, false, true, 2},
        ShellOpenCase{"DocumentLimitedWithoutDesktopShell", true, false, true, true, 2}),
    testing_support::CaseName());

}  // namespace
}  // namespace e2e
