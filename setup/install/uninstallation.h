// Removing an installation: exactly what the installation made, as its
// record lists it, in the folder its entry in the list of installed programs
// names. It speaks to the screen only through its observer.
#pragma once

#include <string>

namespace setup::install {

// Everything the removal asks or shows. The uninstaller's message boxes
// implement it; tests answer it.
class TUninstallObserver {
 public:
  virtual ~TUninstallObserver() = default;

  // Yes/No: remove the product and all its parts? True for Yes.
  virtual bool ConfirmRemoval() = 0;
  // Retry/Cancel while the installed program runs; true for Retry.
  virtual bool RetryWhenProgramClosed() = 0;
  // The closing box, and why nothing was done.
  virtual void ShowMessage(const std::string& text) = 0;
};

struct TUninstallPlan {
  // The uninstaller that runs: it must be the one of the registered
  // installation, which it moves out of the installation folder at the end.
  std::string Uninstaller;
};

enum class TUninstallOutcome {
  Removed,        // everything the record names is gone or goes at the next restart
  Declined,       // No: nothing changed
  Stopped,        // Cancel while the program ran: what is left stays, the entry too
  NothingToDo,    // no entry, or this uninstaller is not the registered one's
  RecordRefused,  // the record is damaged or too large: nothing removed
};

// The whole removal. The installation folder comes from the entry (the
// registry of the machine), never from the record, which lives in a folder
// that may be writable by anyone; every path of the record must lie strictly
// below that folder and nothing is followed through a link. What the record
// does not name (the user's data, files added later) stays, and the closing
// box says where. Needs COM on the calling thread. Throws nothing.
TUninstallOutcome RunUninstallation(const TUninstallPlan& plan, TUninstallObserver& observer);

}  // namespace setup::install
