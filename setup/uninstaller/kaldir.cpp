// kaldir.exe: removes the installation it was installed with, as the list of
// installed programs starts it.
#include <windows.h>

#include "core/win32_handles.h"
#include "install/uninstallation.h"
#include "platform/files.h"
#include "ui/uninstall_boxes.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Started from its own folder, it must not hold that folder as its
  // current one: the folder is removed at the end.
  wchar_t system[MAX_PATH] = {};
  if (GetSystemDirectoryW(system, MAX_PATH) != 0) SetCurrentDirectoryW(system);
  core::TComApartment com;
  setup::ui::TUninstallBoxes boxes;
  const setup::install::TUninstallOutcome outcome =
      setup::install::RunUninstallation({setup::platform::ProgramPath()}, boxes);
  switch (outcome) {
    case setup::install::TUninstallOutcome::Removed:
    case setup::install::TUninstallOutcome::RemovedWithoutRecord:
      return 0;
    case setup::install::TUninstallOutcome::Declined:
    case setup::install::TUninstallOutcome::Stopped:
      return 2;
    case setup::install::TUninstallOutcome::NothingToDo:
    case setup::install::TUninstallOutcome::Refused:
      break;
  }
  return 1;
}
