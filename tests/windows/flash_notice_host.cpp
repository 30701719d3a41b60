// flash_notice_host.exe: shows the Flash notice as the setup program does, through the
// application object's simple message box (title "Zemrid-1 Kur"), then ends with exit
// code 0. The end-to-end test answers the box and watches the shell "open" that follows.
#include <windows.h>

#include "application.h"
#include "flash_notice.h"
#include "win32_handles.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  setup::TComApartment com;
  setup::TApplication application(instance);
  application.SetTitle("Zemrid-1 Kur");
  setup::ShowFlashNotice([&](const std::string& text) { application.ShowMessage(text); });
  return 0;
}
