// The uninstaller's user interface: the platform's own message boxes, in
// Turkish, titled "Zemrid-1 Kaldır".
#pragma once

#include <string>

#include "install/uninstallation.h"

namespace setup::ui {

class TUninstallBoxes final : public install::TUninstallObserver {
 public:
  bool ConfirmRemoval() override;
  bool RetryWhenProgramClosed() override;
  void ShowMessage(const std::string& text) override;
};

}  // namespace setup::ui
