#include "ui/uninstall_boxes.h"

#include <windows.h>

#include "core/utf8.h"
#include "texts/texts.h"

namespace setup::ui {
namespace {

int Ask(const std::string& text, UINT style) {
  // No window of its own: the box goes to the foreground as the program's
  // only window.
  return MessageBoxW(nullptr, core::Widen(text).c_str(),
                     core::Widen(texts::kUninstallTitle).c_str(),
                     style | MB_SETFOREGROUND | MB_TASKMODAL);
}

}  // namespace

bool TUninstallBoxes::ConfirmRemoval() {
  return Ask(texts::kUninstallQuestion, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool TUninstallBoxes::RetryWhenProgramClosed() {
  return Ask(texts::kUninstallProgramRunning, MB_RETRYCANCEL | MB_ICONWARNING) == IDRETRY;
}

void TUninstallBoxes::ShowMessage(const std::string& text) {
  Ask(text, MB_OK | MB_ICONINFORMATION);
}

}  // namespace setup::ui
