// What the archive component needs from a user interface. The setup window
// supplies its message pump and message boxes, the command-line tool console
// versions, tests fakes.
#pragma once

#include <string>

namespace backup {

class TBackupUi {
 public:
  virtual ~TBackupUi() = default;

  // Lets pending window messages be handled (repaints, clicks) during long work.
  virtual void ProcessMessages() = 0;

  // The error box: caption "Error", error icon, one button "OK".
  virtual void ShowError(const std::string& text) = 0;

  // The volume box: caption "Information", buttons "OK" and "Cancel".
  // True when the user chose OK.
  virtual bool AskVolume(const std::string& text) = 0;
};

}  // namespace backup
