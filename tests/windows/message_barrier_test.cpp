// The one barrier on the route of every window message, under Wine: a small host routes
// its window and a button as the setup window does and throws from a click or from a
// paint; the test reads the box, answers it, and closes the window, which reports back.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "case_name.h"
#include "common.h"
#include "message_box.h"
#include "process.h"
#include "test_support.h"
#include "window_tree.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;

constexpr Milliseconds kStepTimeout(30000);

struct BarrierCase {
  const char* name;
  const char* kind;  // what the host throws, and where
  const char* text;  // what the box says
};

class MessageBarrierTest : public ::testing::TestWithParam<BarrierCase> {};

TEST_P(MessageBarrierTest, ShowsOneBoxAndTheWindowStays) {
  const BarrierCase& row = GetParam();
  testing_support::TempDir folder;
  const std::string report = folder.Path("report.txt");
  StartOptions options;
  options.arguments = {row.kind, report};
  Process host = Process::Start(WindowsPathFromUnix(ZEMRID_BARRIER_HOST_EXE), options);

  const HWND window = WaitForTopLevelWindow(host.Id(), {"BarrierHost", ""}, kStepTimeout);
  const MessageBoxInfo box = WaitForMessageBox(host.Id(), kStepTimeout);
  EXPECT_EQ(box.caption, "Zemrid-1 Kur");
  EXPECT_EQ(box.text, row.text);
  EXPECT_THAT(box.buttons, ElementsAre("OK"));
  EXPECT_TRUE(box.icon);
  // The box must not cover the window: uncovering it would be a new paint, not a repeat.
  RECT box_area, window_area, both;
  GetWindowRect(box.handle, &box_area);
  GetWindowRect(window, &window_area);
  ASSERT_FALSE(IntersectRect(&both, &box_area, &window_area));

  PressMessageBoxButton(box, "OK");
  ASSERT_TRUE(WaitForWindowGone(box.handle, kStepTimeout));
  EXPECT_FALSE(FindMessageBox(host.Id()).has_value()) << "a second box";
  EXPECT_TRUE(IsWindowVisible(window));

  // The program goes on: its window still answers, and closing it ends the program.
  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_EQ(host.WaitForExit(kStepTimeout), std::optional<DWORD>(0));
  EXPECT_EQ(testing_support::ReadFileBytes(report), "throws=1 window=shown\n");
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, MessageBarrierTest,
    ::testing::Values(BarrierCase{"std_exception_in_click", "std", "Kurulum klasörü yazılamıyor."},
                      BarrierCase{"other_exception_in_click", "other", "Unknown error"},
                      BarrierCase{"std_exception_in_paint", "paint",
                                  "Kurulum klasörü yazılamıyor."}),
    testing_support::CaseName());

}  // namespace
}  // namespace e2e
