// End-to-end tests of what a screen reader reads of setup.exe: the window's
// controls through the accessibility interface of another process (names,
// roles, states, default actions), and the WinEvents raised while it installs.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backup/backup.h"
#include "build_settings.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "files.h"
#include "setup_fixture.h"
#include "shell_open.h"
#include "test_support.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One control as a screen reader reads it.
struct Accessible {
  HWND window = nullptr;
  std::string name;
  LONG role = 0;
  LONG state = 0;
  std::string action;
  std::string value;
};

std::string Text(BSTR text) {
  if (text == nullptr) return "";
  std::string utf8 = core::Narrow(std::wstring(text, SysStringLen(text)));
  SysFreeString(text);
  return utf8;
}

core::TComPtr<IAccessible> ClientObject(HWND window) {
  core::TComPtr<IAccessible> object;
  // __uuidof: the static liboleacc's IID_IAccessible is a jump thunk's bytes under MinGW.
  const HRESULT hr = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                                __uuidof(IAccessible), object.receive_void());
  if (FAILED(hr) || !object) throw DriverError("AccessibleObjectFromWindow failed");
  return object;
}

Accessible Read(HWND window) {
  core::TComPtr<IAccessible> object = ClientObject(window);
  core::TVariant self(static_cast<LONG>(CHILDID_SELF));
  Accessible control;
  control.window = window;
  BSTR text = nullptr;
  if (SUCCEEDED(object->get_accName(self.get(), &text))) control.name = Text(text);
  text = nullptr;
  if (SUCCEEDED(object->get_accDefaultAction(self.get(), &text))) control.action = Text(text);
  text = nullptr;
  if (SUCCEEDED(object->get_accValue(self.get(), &text))) control.value = Text(text);
  core::TVariant role;
  if (SUCCEEDED(object->get_accRole(self.get(), &role.get())) && role.get().vt == VT_I4) {
    control.role = role.get().lVal;
  }
  core::TVariant state;
  if (SUCCEEDED(object->get_accState(self.get(), &state.get())) && state.get().vt == VT_I4) {
    control.state = state.get().lVal;
  }
  return control;
}

// The window's controls as AccessibleChildren lists them, each read through
// its own client object.
std::vector<Accessible> ReadWindow(HWND window) {
  core::TComPtr<IAccessible> client = ClientObject(window);
  LONG count = 0;
  if (FAILED(client->get_accChildCount(&count))) throw DriverError("get_accChildCount failed");
  std::vector<VARIANT> children(static_cast<std::size_t>(count));
  LONG got = 0;
  if (FAILED(AccessibleChildren(client.get(), 0, count, children.data(), &got))) {
    throw DriverError("AccessibleChildren failed");
  }
  std::vector<Accessible> controls;
  for (LONG i = 0; i < got; ++i) {
    VARIANT& child = children[static_cast<std::size_t>(i)];
    HWND control = nullptr;
    if (child.vt == VT_DISPATCH && child.pdispVal != nullptr) {
      core::TComPtr<IAccessible> object;
      if (SUCCEEDED(child.pdispVal->QueryInterface(__uuidof(IAccessible), object.receive_void()))) {
        WindowFromAccessibleObject(object.get(), &control);
      }
    }
    VariantClear(&child);
    if (control != nullptr) controls.push_back(Read(control));
  }
  return controls;
}

std::string RoleText(LONG role) {
  wchar_t text[64] = {};
  GetRoleTextW(static_cast<DWORD>(role), text, 64);
  return core::Narrow(text);
}

std::string StateText(LONG state) {
  std::string text;
  for (LONG bit = 1; bit != 0 && bit <= STATE_SYSTEM_VALID; bit <<= 1) {
    if ((state & bit) == 0) continue;
    wchar_t name[64] = {};
    GetStateTextW(static_cast<DWORD>(bit), name, 64);
    text += (text.empty() ? "" : ", ") + core::Narrow(name);
  }
  return text.empty() ? "normal" : text;
}

// The window's progress bar as a screen reader finds it.
Accessible ProgressBarOf(HWND window) {
  for (const Accessible& control : ReadWindow(window)) {
    if (control.role == ROLE_SYSTEM_PROGRESSBAR) return control;
  }
  throw DriverError("no progress bar among the window's children");
}

void PrintTo(const Accessible& control, std::ostream* out) {
  *out << '"' << control.name << "\" " << RoleText(control.role) << " [" << StateText(control.state)
       << "] action \"" << control.action << '"';
}

// What one control must say: its role and name, the states it must have
// and those it must not have, its default action.
struct Expected {
  const char* name;
  LONG role;
  LONG states;
  LONG absent;
  const char* action;
};

constexpr LONG kButton = ROLE_SYSTEM_PUSHBUTTON;
constexpr LONG kFocusable = STATE_SYSTEM_FOCUSABLE;
constexpr LONG kFocused = STATE_SYSTEM_FOCUSED | STATE_SYSTEM_DEFAULT;
constexpr LONG kUnavailable = STATE_SYSTEM_UNAVAILABLE;
constexpr LONG kInvisible = STATE_SYSTEM_INVISIBLE;
constexpr LONG kPressed = STATE_SYSTEM_PRESSED;

// Checks the window's buttons and link against `expected`, and that the
// status line says `status`.
void ExpectWindowReads(HWND window, const std::vector<Expected>& expected,
                       const std::string& status) {
  const std::vector<Accessible> controls = ReadWindow(window);
  std::string all;
  for (const Accessible& control : controls) all += "\n  " + ::testing::PrintToString(control);
  SCOPED_TRACE("the window reads:" + all);
  for (const Expected& row : expected) {
    const Accessible* found = nullptr;
    for (const Accessible& control : controls) {
      if (control.name == row.name) found = &control;
    }
    ASSERT_NE(found, nullptr) << "nothing named \"" << row.name << '"';
    EXPECT_EQ(RoleText(found->role), RoleText(row.role)) << row.name;
    EXPECT_EQ(StateText(found->state & row.states), StateText(row.states)) << row.name;
    EXPECT_EQ(StateText(found->state & row.absent), StateText(0)) << row.name;
    EXPECT_EQ(found->action, row.action) << row.name;
  }
  bool status_found = false;
  for (const Accessible& control : controls) status_found |= control.name == status;
  EXPECT_TRUE(status_found) << "no control reads \"" << status << '"';
}

// The WinEvents of one process, received out of context on a thread of the
// test that pumps its messages, in the order they came.
struct Event {
  DWORD event;
  HWND window;
  bool operator==(const Event& o) const { return event == o.event && window == o.window; }
};

class EventRecorder {
 public:
  explicit EventRecorder(DWORD process_id) {
    std::promise<DWORD> started;
    std::future<DWORD> thread_id = started.get_future();
    thread_ = std::thread([this, process_id, &started] { Run(process_id, started); });
    thread_id_ = thread_id.get();
  }
  ~EventRecorder() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;

  // The client-area events about the given windows so far.
  std::vector<Event> About(const std::vector<HWND>& windows) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Event> picked;
    for (const Event& e : events_) {
      for (HWND w : windows) {
        if (e.window == w) picked.push_back(e);
      }
    }
    return picked;
  }

 private:
  static void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child,
                               DWORD, DWORD) {
    if (object != OBJID_CLIENT || child != CHILDID_SELF || current_ == nullptr) return;
    const std::lock_guard<std::mutex> lock(current_->mutex_);
    current_->events_.push_back({event, window});
  }

  void Run(DWORD process_id, std::promise<DWORD>& started) {
    current_ = this;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists
    const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_NAMECHANGE, nullptr, &OnEvent, process_id,
                        0, WINEVENT_OUTOFCONTEXT);
    started.set_value(GetCurrentThreadId());
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    if (hook != nullptr) UnhookWinEvent(hook);
    current_ = nullptr;
  }

  static inline EventRecorder* current_ = nullptr;
  std::thread thread_;
  DWORD thread_id_ = 0;
  std::mutex mutex_;
  std::vector<Event> events_;
};

const char* EventName(DWORD event) {
  switch (event) {
    case EVENT_OBJECT_FOCUS:
      return "focus";
    case EVENT_OBJECT_NAMECHANGE:
      return "name";
    case EVENT_OBJECT_STATECHANGE:
      return "state";
    case EVENT_OBJECT_SHOW:
      return "show";
    case EVENT_OBJECT_HIDE:
      return "hide";
    default:
      return "other";
  }
}

class AccessibilityTest : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    com_ = std::make_unique<core::TComApartment>();
  }
  void TearDown() override {
    com_.reset();
    SetupTest::TearDown();
  }

  // The demo distribution with its data archive in volumes and the second
  // volume away: the installation waits in its box for it, so the installing
  // state holds still while it is read. Returns where the volume went.
  std::string MakeDistributionThatWaits() {
    MakeDemoDistribution("C:\\dist", {"setup.txt", "setup.0"});
    std::vector<backup::TBackupItem> items;
    CreateFolders("C:\\veri");
    for (unsigned i = 1; i <= 2; ++i) {
      const std::string path = "C:\\veri\\cilt " + std::to_string(i) + ".zmr";
      WriteFileBytes(path, testing_support::RandomBytes(40000, i));
      items.push_back({path, path});
    }
    QuietUi ui;
    backup::TBackupFile writer(ui);
    writer.SetCompressionLevel(backup::clNone);
    writer.SetMaxSize(48 * 1024);
    if (!writer.Backup(items, InDistribution("setup.1"))) throw DriverError("packing setup.1");
    const std::string away = "C:\\setup.002";
    if (!MoveFileW(core::Widen(InDistribution("setup.002")).c_str(), core::Widen(away).c_str())) {
      ThrowLastError("MoveFileW setup.002");
    }
    return away;
  }

  void StartReady() {
    RecordWebOpens();
    RecordDocumentOpens(".rtf");
    StartSetup();
    WaitForStartUp();
  }

  // Runs the control's default action as a screen reader does.
  void DoDefaultAction(HWND control) {
    core::TComPtr<IAccessible> object = ClientObject(control);
    core::TVariant self(static_cast<LONG>(CHILDID_SELF));
    ASSERT_EQ(object->accDoDefaultAction(self.get()), S_OK);
  }

 private:
  class QuietUi : public backup::TBackupUi {
   public:
    void ProcessMessages() override {}
    void ShowError(const std::string&) override {}
    bool AskVolume(const std::string&) override { return true; }
  };
  std::unique_ptr<core::TComApartment> com_;
};

// Ready, installing and finished as a reader hears them; "Kur"'s default action
// starts the installation, and the WinEvents tell each change in order.
TEST_F(AccessibilityTest, ReadsEveryStateAndHearsTheInstallation) {
  const std::string away = MakeDistributionThatWaits();
  StartReady();
  const std::string install_dir = TextAt(kFolderLabel);
  const HWND install = Button(kInstallButton).handle;
  const HWND exit = Button(kExitButton).handle;
  const HWND folder = Button(kFolderButton).handle;
  const HWND status = ControlAt(kFolderLabel).handle;
  const std::string link = setup::kWebHost;

  ExpectWindowReads(
      Window(),
      {{kInstallButton, kButton, kFocusable | kFocused, kUnavailable | kInvisible | kPressed,
        "Press"},
       {kExitButton, kButton, kFocusable, kFocused | kUnavailable | kInvisible, "Press"},
       {kFolderButton, kButton, kFocusable, kFocused | kUnavailable | kInvisible, "Press"},
       {link.c_str(), ROLE_SYSTEM_LINK, STATE_SYSTEM_LINKED, kUnavailable | kInvisible, "Jump"}},
      install_dir);

  EventRecorder events(SetupProcess().Id());
  DoDefaultAction(install);
  MessageBoxInfo box = WaitForMessageBox();
  ASSERT_EQ(box.text, "Please insert disk 2 and click OK to continue.");
  ExpectWindowReads(Window(),
                    {{kInstallButton, kButton, kFocusable, kUnavailable | kInvisible, "Press"},
                     {kExitButton, kButton, kFocusable, kUnavailable | kInvisible, "Press"},
                     {kFolderButton, kButton, kInvisible, kFocused | kFocusable, "Press"}},
                    kInstallingText);
  // Waiting for the data archive's second volume: the program archive is in.
  const Accessible bar = ProgressBarOf(Window());
  EXPECT_EQ(StateText(bar.state & kInvisible), StateText(0));
  EXPECT_THAT(bar.value, ::testing::MatchesRegex("\\d+%"));
  EXPECT_NE(bar.value, "0%");

  ASSERT_TRUE(
      MoveFileW(core::Widen(away).c_str(), core::Widen(InDistribution("setup.002")).c_str()));
  PressMessageBoxButton(box, "OK");
  ASSERT_TRUE(WaitForWindowGone(box.handle, kStepTimeout));
  box = WaitForMessageBox();
  ASSERT_EQ(box.text, kFlashNotice);
  PressMessageBoxButton(box, "OK");
  ASSERT_TRUE(WaitForWindowGone(box.handle, kStepTimeout));
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == Window(); }, kStepTimeout));

  ExpectWindowReads(
      Window(),
      {{kFinishedButton, kButton, kFocusable | kFocused, kUnavailable | kInvisible, "Press"},
       {kExitButton, kButton, kUnavailable, kFocused | kFocusable | kInvisible, "Press"},
       {kFolderButton, kButton, kInvisible, kFocused | kFocusable, "Press"}},
      kFinishedText);
  EXPECT_EQ(StateText(ProgressBarOf(Window()).state & kInvisible), StateText(kInvisible));

  // The events come out of context, after the change: wait for the last one.
  const std::vector<HWND> watched = {install, exit, folder, status};
  const Event last{EVENT_OBJECT_FOCUS, install};
  WaitUntil([&] { return !events.About(watched).empty() && events.About(watched).back() == last; },
            kStepTimeout);
  std::vector<std::string> heard;
  for (const Event& e : events.About(watched)) {
    const char* who = e.window == install  ? "kurbtn"
                      : e.window == exit   ? "ibtn"
                      : e.window == folder ? "b1"
                                           : "kurklasor";
    const std::string line = std::string(EventName(e.event)) + " " + who;
    // A control that gets the focus twice in a row is still heard once.
    if (heard.empty() || heard.back() != line) heard.push_back(line);
  }
  EXPECT_THAT(heard, ElementsAre("hide b1", "name kurklasor", "focus kurbtn", "name kurklasor",
                                 "state ibtn", "name kurbtn", "focus kurbtn"));
}

// The other default actions, each as a click on the control does it.
struct ActionCase {
  const char* name;
  bool link;  // the web-site label, else "Çıkış"
};

void PrintTo(const ActionCase& row, std::ostream* out) { *out << row.name; }

class DefaultActionTest : public AccessibilityTest,
                          public ::testing::WithParamInterface<ActionCase> {};

TEST_P(DefaultActionTest, DoesWhatAClickDoes) {
  MakeDemoDistribution();
  StartReady();
  if (GetParam().link) {
    DoDefaultAction(ControlAt(kWebLink).handle);
    EXPECT_THAT(WaitForOpened(1, kStepTimeout),
                ElementsAre(std::string("http://") + setup::kWebHost));
    EXPECT_FALSE(WaitForExit(Milliseconds(500)).has_value()) << "the program ended";
  } else {
    DoDefaultAction(Button(kExitButton).handle);
    EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(OpenedSoFar().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Controls, DefaultActionTest,
                         ::testing::Values(ActionCase{"exit_ends_the_program", false},
                                           ActionCase{"link_opens_the_web_site", true}),
                         [](const ::testing::TestParamInfo<ActionCase>& row) {
                           return std::string(row.param.name);
                         });

}  // namespace
}  // namespace e2e
