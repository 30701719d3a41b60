// The installation: both archives into the installation folder, the working
// folders, the shortcuts, the document types and the Flash Player check, with
// its failure path. It speaks to the screen only through its observer, so it
// runs the same behind the window and in tests without one.
#pragma once

#include <string>
#include <string_view>

#include "release/manifest.h"

namespace setup::install {

// Everything the installation shows or asks. The setup window implements it;
// tests record it.
class TInstallObserver {
 public:
  virtual ~TInstallObserver() = default;

  // The status line: what is going on, or the installation folder.
  virtual void ShowStatus(const std::string& text) = 0;
  // The folder button: hidden while installing, shown again after a failure.
  virtual void ShowFolderButton(bool visible) = 0;
  // How far both archives are extracted together, 0 to 100; hidden once the
  // extraction has ended, however it ended.
  virtual void ShowProgress(int percent) = 0;
  virtual void HideProgress() = 0;

  // Called between the archives' blocks: lets pending window messages be
  // handled (the window decides how often it actually looks).
  virtual void ProcessMessages() = 0;
  // True once the user has asked to end the program: the extraction stops
  // after the current block and nothing more is done or shown.
  virtual bool StopRequested() = 0;

  // The archive engine's own boxes: its error ("Error", error icon, "OK") and
  // its request for the next volume ("Information", "OK" and "Cancel"; true
  // for OK).
  virtual void ShowEngineError(const std::string& text) = 0;
  virtual bool AskForVolume(const std::string& text) = 0;

  // The installation's own messages: the simple box with one "OK".
  virtual void ShowMessage(const std::string& text) = 0;

  // Everything is in place: the exit button is disabled and the install
  // button becomes "TAMAM", which opens the read-me and ends the program.
  virtual void EnterFinishedState() = 0;
};

struct TInstallPlan {
  std::string SourceDir;   // where setup.0 and setup.1 are
  std::string InstallDir;  // the installation folder
  std::string WebSiteUrl;  // the product web site, for its shortcut
  // The uninstaller's program, written with the record into a folder only
  // administrators can change; empty writes neither, and no entry.
  std::string_view Uninstaller;
  // The sums of setup.0's and setup.1's volumes the release carries: with
  // them, every volume is checked before anything is restored from it, and
  // one that differs is named and ends the installation. None: no check.
  release::TReleaseManifest Manifest = {};
};

enum class TInstallOutcome {
  Installed,  // finished, the Flash check included
  Failed,     // the failure message was shown; after the finished state when the check failed
  Stopped,    // the user asked to end the program meanwhile
};

// Runs the whole installation. Any failure takes the failure path (the one
// message, the folder button back, the folder on the status line); what was
// done before it stays. Needs COM on the calling thread. Throws nothing.
TInstallOutcome RunInstallation(const TInstallPlan& plan, TInstallObserver& observer);

}  // namespace setup::install
