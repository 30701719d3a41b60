// setup.exe: installs Zemrid-1 from the archives beside it.
#include <windows.h>

#include "Unit1.h"
#include "application.h"
#include "win32_handles.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // Declared before the application and the form, so the COM apartment outlives both.
  setup::TComApartment com;
  setup::TApplication application(instance);
  application.SetTitle("Zemrid-1 Kur");
  try {
    // The form is destroyed before the handler below runs, while the application still exists to
    // show the error.
    setup::TForm1 form(application);
    application.SetMainWindow(form.Handle());
    form.Show();
    return application.Run();
  } catch (const std::exception& error) {
    application.ShowException(error);
    return 1;
  }
}
