// Pages and documents opened through the desktop shell under Wine: Wine 8's desktop
// (explorer.exe) answers the whole route and opens the request in its own process; a
// thread without a COM apartment reaches no desktop shell, and ShellOpen then opens
// directly. Either way the "open" recorder sees the request exactly once.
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
#include "files.h"
#include "platform/win32_handles.h"
#include "shell/shell_open.h"
#include "shell_open.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr Milliseconds kStepTimeout(30000);
constexpr char kDocumentFolder[] = "C:\\Program Files (x86)\\Zemrid1v2 Ğüş";

bool RecorderRunning() {
  const setup::platform::TUniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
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
  setup::platform::TUniqueHandle job_;
};

// Runs `open` on a thread of its own, inside a COM apartment (as setup.exe's window
// thread) or without one.
template <class Open>
void OnThread(bool with_apartment, const Open& open) {
  std::thread thread([&] {
    if (with_apartment) {
      const setup::platform::TComApartment com;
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
    setup::platform::TComPtr<IShellWindows> windows;
    ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                              IID_IShellWindows, windows.receive_void()));
  });
}

struct OpenCase {
  const char* name;
  bool with_apartment;
  bool document;  // else the web address
  // Under Wine 8 the desktop (explorer.exe) answers every step of the route.
  bool desktop_shell_answers;
  // Programs that ShellOpen started from this process: none when the desktop shell did.
  DWORD started_here;
};

class DesktopShellOpenTest : public ::testing::TestWithParam<OpenCase> {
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
    return GetParam().document ? Document() : "http://www.zemrid.com/sayfa?a=1&b=2";
  }

  std::optional<StartedHere> started_here_;
};

TEST_P(DesktopShellOpenTest, DesktopShellOpensOnlyWhenItAnswers) {
  const OpenCase& c = GetParam();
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

TEST_P(DesktopShellOpenTest, ShellOpenOpensExactlyOnce) {
  OnThread(GetParam().with_apartment, [&] { setup::shell::ShellOpen(Target()); });
  EXPECT_THAT(WaitForOpened(1, kStepTimeout), ElementsAre(Target()));
  EXPECT_THAT(AllOpened(), ElementsAre(Target()));
  EXPECT_EQ(started_here_->Count(), GetParam().started_here);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DesktopShellOpenTest,
    ::testing::Values(OpenCase{"WebAddressThroughTheDesktop", true, false, true, 0},
                      OpenCase{"DocumentThroughTheDesktop", true, true, true, 0},
                      OpenCase{"WebAddressWithoutApartment", false, false, false, 1},
                      OpenCase{"DocumentWithoutApartment", false, true, false, 1}),
    testing_support::CaseName());

}  // namespace
}  // namespace e2e
