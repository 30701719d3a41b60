// The Flash notice end to end under Wine: flash_notice_host.exe shows it with the
// application's simple box; the test reads the box, answers it as a user would, and the
// shell "open" recorder sees the download page opened afterwards.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "build_settings.h"
#include "common.h"
#include "message_box.h"
#include "process.h"
#include "screenshot.h"
#include "setup_window.h"
#include "shell_open.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr Milliseconds kStepTimeout(30000);

TEST(FlashNotice, TellsTheUserThenOpensTheDownloadPage) {
  ClearOpened();
  RegisterOpenRecorderForScheme(WindowsPathFromUnix(ZEMRID_E2E_RECORDER_EXE), "http");
  Process host = Process::Start(WindowsPathFromUnix(ZEMRID_FLASH_NOTICE_HOST_EXE));

  const MessageBoxInfo box = WaitForMessageBox(host.Id(), kStepTimeout);
  EXPECT_EQ(box.caption, "Zemrid-1 Kur");
  EXPECT_EQ(box.text, e2e::kFlashNotice);
  EXPECT_THAT(box.buttons, ElementsAre("OK"));
  SavePng(CaptureSettledWindow(box.handle),
          WindowsPathFromUnix(ZEMRID_SHELL_SCREENSHOTS) + "\\flash-notice.png");
  // The page opens once the box is closed, not before.
  EXPECT_THAT(OpenedSoFar(), IsEmpty());

  PressMessageBoxButton(box, "OK");
  EXPECT_THAT(WaitForOpened(1, kStepTimeout),
              ElementsAre(std::string("http://") + setup::kFlashHost +
                          "/shockwave/download/triggerpages_mmcom/flash.html"));
  EXPECT_EQ(host.WaitForExit(kStepTimeout), std::optional<DWORD>(0));
  EXPECT_THAT(OpenedSoFar(), ::testing::SizeIs(1));
}

}  // namespace
}  // namespace e2e
