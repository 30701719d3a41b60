// The archive component's user interface in the setup window: the window's
// message pump between blocks, and the component's own English boxes.
#pragma once

#include "application.h"
#include "backup_ui.h"

namespace setup {

class TWindowBackupUi : public backup::TBackupUi {
 public:
  explicit TWindowBackupUi(TApplication& application) : app_(application) {}

  void ProcessMessages() override;
  // Caption "Error", error icon, "OK"; owned by the main window.
  void ShowError(const std::string& text) override;
  // Caption "Information", information icon, "OK" and "Cancel".
  bool AskVolume(const std::string& text) override;

 private:
  TApplication& app_;
};

}  // namespace setup
