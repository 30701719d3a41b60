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
  // The uninstaller that runs: it must be the one the entry names, in a
  // folder only administrators can change, which holds the record too. At
  // the end it moves itself to a fresh name there and goes at the next
  // restart, with the folder.
  std::string Uninstaller;
};

enum class TUninstallOutcome {
  Removed,               // everything the record names is gone, or named in the closing box
  RemovedWithoutRecord,  // no record: the entry and the uninstaller went, nothing else
  Declined,              // No: nothing changed
  Stopped,               // Cancel while the program ran: what is left stays, the entry too
  NothingToDo,           // no entry, or this uninstaller is not the registered one's
  Refused,  // the record is damaged, the uninstaller's folder or the installation folder
            // cannot be trusted: nothing removed
};

// The whole removal. The uninstaller's folder must be the one the entry (the
// machine's registry) names and only administrators may change it; the
// record there names the installation folder and what was made. Every path of
// the record must lie strictly below that folder, a link at the folder itself
// is refused and nothing below it is followed through a link. What the record
// does not name (the user's data, files added later) stays, and the closing
// box says where; so do files another program holds. The entry goes last of
// all but the uninstaller itself, so a kill at any moment leaves a removal
// that a new run finishes. Needs COM on the calling thread. Throws nothing.
TUninstallOutcome RunUninstallation(const TUninstallPlan& plan, TUninstallObserver& observer);

}  // namespace setup::install
