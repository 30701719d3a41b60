/*
 * Passes pump requests to the application and shows texts, widened from UTF-8, in modal boxes
 * owned by the main window.
 */
#include "window_backup_ui.h"

#include "utf8.h"

namespace setup {

void TWindowBackupUi::ProcessMessages() { app_.ProcessMessages(); }

void TWindowBackupUi::ShowError(const std::string& text) {
  MessageBoxW(app_.MainWindow(), backup::Widen(text).c_str(), L"Error", MB_OK | MB_ICONERROR);
}

bool TWindowBackupUi::AskVolume(const std::string& text) {
  // Closing the box counts as Cancel.
  return MessageBoxW(app_.MainWindow(), backup::Widen(text).c_str(), L"Information",
                     MB_OKCANCEL | MB_ICONINFORMATION) == IDOK;
}

}  // namespace setup
