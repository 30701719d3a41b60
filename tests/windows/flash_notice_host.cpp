// flash_notice_host.exe: shows the Flash notice as the setup program does, through the
// application object's simple message box (title "Zemrid-1 Kur"), then ends with exit
// code 0. The end-to-end test answers the box and watches the shell "open" that follows.
#include <windows.h>

#include "core/win32_handles.h"
#include "install/flash_notice.h"
#include "ui/application.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  core::TComApartment com;
  setup::ui::TApplication application(instance);
  application.SetTitle("Zemrid-1 Kur");
  setup::install::ShowFlashNotice([&](const std::string& text) { application.ShowMessage(text); });
  return 0;
}
