// IsFlashPlayerInstalled under Wine: in a prefix without the control, and with
// flash_stub.dll (tests/windows/flash_stub) registered in this prefix as the
// control's in-process server, behaving or told to misbehave.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "Unit2.h"
#include "case_name.h"
#include "common.h"
#include "driver/registry.h"
#include "exceptions.h"
#include "registry_tree.h"
#include "shown_windows.h"
#include "win32_handles.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr char kClassKey[] = "Software\\Classes\\CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}";

std::string StubPath() { return e2e::WindowsPathFromUnix(ZEMRID_FLASH_STUB_DLL); }

// The stub's record of calls, read through its export. The test loads the DLL
// itself, so the record outlives the objects the probe makes and releases.
class StubRecord {
 public:
  StubRecord() : module_(LoadLibraryW(e2e::Widen(StubPath()).c_str())) {
    if (module_ == nullptr) e2e::ThrowLastError("LoadLibraryW " + StubPath());
    // Through void(*)(): GetProcAddress's type says nothing of the function's.
    calls_ = reinterpret_cast<Calls>(
        reinterpret_cast<void (*)()>(GetProcAddress(module_, "FlashStubCalls")));
    if (calls_ == nullptr) e2e::ThrowLastError("GetProcAddress FlashStubCalls");
  }
  ~StubRecord() { FreeLibrary(module_); }
  StubRecord(const StubRecord&) = delete;
  StubRecord& operator=(const StubRecord&) = delete;

  // The calls since the last look, and how many stub objects are alive.
  std::vector<std::string> Take(LONG* alive = nullptr) const {
    LONG objects = 0;
    std::istringstream text(calls_(&objects));
    if (alive != nullptr) *alive = objects;
    std::vector<std::string> calls;
    for (std::string call; std::getline(text, call, ';');) calls.push_back(call);
    return calls;
  }

 private:
  using Calls = const char* (*)(LONG*);
  HMODULE module_;
  Calls calls_ = nullptr;
};

class FlashProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Unregister();
    record_.Take();
  }
  void TearDown() override { Unregister(); }

  // The stub becomes the control's server (HKLM\Software\Classes, this prefix
  // only); `mode` goes to ZEMRID_FLASH_STUB (see flash_stub.cpp).
  static void Register(const std::string& mode) {
    e2e::SetRegistryString(HKEY_LOCAL_MACHINE, std::string(kClassKey) + "\\InprocServer32", "",
                           StubPath());
    e2e::SetRegistryString(HKEY_LOCAL_MACHINE, std::string(kClassKey) + "\\InprocServer32",
                           "ThreadingModel", "Apartment");
    SetEnvironmentVariableW(L"ZEMRID_FLASH_STUB",
                            mode.empty() ? nullptr : e2e::Widen(mode).c_str());
  }
  static void Unregister() {
    e2e::DeleteRegistryTree(HKEY_LOCAL_MACHINE, kClassKey);
    SetEnvironmentVariableW(L"ZEMRID_FLASH_STUB", nullptr);
  }

  setup::TComApartment com_;
  StubRecord record_;
};

TEST_F(FlashProbeTest, WithoutTheControlTheAnswerIsFalse) {
  ASSERT_FALSE(
      shell_test::KeyExists(HKEY_CLASSES_ROOT, "CLSID\\{D27CDB6E-AE6D-11CF-96B8-444553540000}"));
  const shell_test::ShownWindows windows;
  EXPECT_FALSE(setup::IsFlashPlayerInstalled());
  EXPECT_THAT(windows.Shown(), IsEmpty());
  EXPECT_THAT(record_.Take(), IsEmpty());
}

// ---------------------------------------------------------------------------
// With the stub: what the probe answers, what it called on the control, and
// that it let go of it. Whatever happens, no window is shown.

struct StubCase {
  const char* name;
  const char* mode;
  bool installed;
  std::vector<std::string> calls;
};

void PrintTo(const StubCase& row, std::ostream* out) { *out << row.name; }

class StubTest : public FlashProbeTest, public ::testing::WithParamInterface<StubCase> {};

TEST_P(StubTest, AnswersAndReleasesTheControl) {
  const StubCase& row = GetParam();
  Register(row.mode);
  bool installed = !row.installed;
  LONG alive = -1;
  std::vector<std::string> shown;
  {
    const shell_test::ShownWindows windows;
    installed = setup::IsFlashPlayerInstalled();
    shown = windows.Shown();
  }
  EXPECT_EQ(installed, row.installed);
  EXPECT_THAT(record_.Take(&alive), ElementsAreArray(row.calls));
  EXPECT_EQ(alive, 0) << "stub objects still alive";
  EXPECT_THAT(shown, IsEmpty());
}

// Built: created for IOleObject, misc status, client site, IPersistStreamInit,
// extent; never loaded (Load, InitNew) nor activated (DoVerb). Released: closed
// without saving, the site taken back, the last reference gone.
INSTANTIATE_TEST_SUITE_P(
    Modes, StubTest,
    ::testing::Values(
        StubCase{"installed",
                 "",
                 true,
                 {"create", "GetMiscStatus", "SetClientSite", "QueryInterface IPersistStreamInit",
                  "GetExtent", "Close(NOSAVE)", "SetClientSite(null)", "destroyed"}},
        StubCase{"creation_fails", "create_fails", false, {"create"}},
        StubCase{"misc_status_fails",
                 "misc_status_fails",
                 false,
                 {"create", "GetMiscStatus", "Close(NOSAVE)", "destroyed"}},
        StubCase{"client_site_refused",
                 "client_site_refused",
                 false,
                 {"create", "GetMiscStatus", "SetClientSite", "Close(NOSAVE)",
                  "SetClientSite(null)", "destroyed"}},
        StubCase{"no_persist_stream",
                 "no_persist_stream",
                 false,
                 {"create", "GetMiscStatus", "SetClientSite", "QueryInterface IPersistStreamInit",
                  "Close(NOSAVE)", "SetClientSite(null)", "destroyed"}},
        StubCase{"extent_fails",
                 "extent_fails",
                 false,
                 {"create", "GetMiscStatus", "SetClientSite", "QueryInterface IPersistStreamInit",
                  "GetExtent", "Close(NOSAVE)", "SetClientSite(null)", "destroyed"}}),
    testing_support::CaseName());

// The class factory's "not licensed" is not a negative answer: it leaves as an
// exception of the family the installation catches, with the COM error's text.
TEST_F(FlashProbeTest, NotLicensedRaises) {
  Register("not_licensed");
  std::string message;
  const shell_test::ShownWindows windows;
  try {
    setup::IsFlashPlayerInstalled();
    ADD_FAILURE() << "no exception";
  } catch (const setup::EOleSysError& error) {
    ADD_FAILURE() << "raised as a failed COM call: " << error.what();
  } catch (const backup::Exception& error) {
    message = error.what();
  }
  // CLASS_E_NOTLICENSED, with the system's text where it has one (Wine has none).
  EXPECT_THAT(message, ::testing::HasSubstr("0x80040112"));
  EXPECT_THAT(record_.Take(), ElementsAreArray({"create"}));
  EXPECT_THAT(windows.Shown(), IsEmpty());
}

// Form2 holds what the control reported while it lives, and nothing after.
TEST_F(FlashProbeTest, Form2KeepsTheControlWhileItLives) {
  Register("");
  LONG alive = -1;
  {
    const setup::TForm2 form;
    record_.Take(&alive);
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(form.Extent().cx, 3387);
    EXPECT_EQ(form.Extent().cy, 2117);
    EXPECT_NE(form.MiscStatus() & OLEMISC_SETCLIENTSITEFIRST, 0u);
  }
  record_.Take(&alive);
  EXPECT_EQ(alive, 0);
}

}  // namespace
