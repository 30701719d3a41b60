// setup.exe: installs Zemrid-1 from the archives beside it.
#include <windows.h>

#include "core/win32_handles.h"
#include "texts/texts.h"
#include "ui/Unit1.h"
#include "ui/application.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  core::TComApartment com;
  setup::ui::TApplication application(instance);
  application.SetTitle(setup::texts::kApplicationTitle);
  try {
    setup::ui::TForm1 form(application);
    application.SetMainWindow(form.Handle());
    form.Show();
    return application.Run();
  } catch (const std::exception& error) {
    application.ShowException(error);
    return 1;
  }
}
