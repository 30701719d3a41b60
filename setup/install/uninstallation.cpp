#include "install/uninstallation.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "backup/file_system.h"
#include "core/utf8.h"
#include "install/install_record.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "shell/document_types.h"
#include "shell/shortcut.h"
#include "shell/special_folders.h"
#include "shell/uninstall_entry.h"
#include "texts/texts.h"

namespace setup::install {
namespace {

using TResult = backup::TTargetRemover::TResult;

constexpr char kUserDataFolder[] = "_kullanicidata";

std::size_t Depth(const std::string& path) {
  return static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
}

class TUninstallation {
 public:
  TUninstallation(std::string install_dir, TUninstallObserver& observer)
      : install_dir_(std::move(install_dir)), observer_(observer) {}

  TUninstallOutcome Run(const TInstallRecord& record) {
    {
      backup::TTargetRemover remover(install_dir_);
      // The program first: while it runs, nothing else is touched yet.
      std::vector<std::string> files = record.Files;
      std::stable_partition(files.begin(), files.end(), [](const std::string& file) {
        return platform::SameName(file, "Zemrid1.exe");
      });
      for (const std::string& file : files) {
        if (!RemoveFile(remover, file)) return TUninstallOutcome::Stopped;
      }
      RemoveShortcuts(record.Shortcuts);
      shell::UnregisterDocumentTypes(install_dir_);
      RemoveFolders(remover, record.Folders);
      RemoveFile(remover, kRecordFileName);
      shell::RemoveUninstallEntry();
      RemoveUninstaller(remover);
    }
    // The folder itself, once nothing holds it open any more.
    if (!RemoveDirectoryW(core::Widen(install_dir_).c_str()) && !user_data_kept_ &&
        platform::FolderExists(install_dir_)) {
      kept_.push_back(install_dir_);
    }
    observer_.ShowMessage(ClosingText());
    return TUninstallOutcome::Removed;
  }

 private:
  std::string Full(const std::string& below) const { return install_dir_ + "\\" + below; }

  // False when the user gave up while the program was running.
  bool RemoveFile(backup::TTargetRemover& remover, const std::string& below) {
    for (;;) {
      const backup::TTargetRemover::TOutcome outcome = remover.RemoveFile(below);
      switch (outcome.Result) {
        case TResult::Removed:
        case TResult::Missing:
        // Not what the installation wrote (a link, a folder): it stays.
        case TResult::Refused:
          return true;
        case TResult::InUse:
          if (platform::IsProgramRunning(Full("Zemrid1.exe"))) {
            if (!observer_.RetryWhenProgramClosed()) return false;
            continue;
          }
          RemoveLater(Full(below));
          return true;
        case TResult::NotEmpty:
        case TResult::Failed:
          RemoveLater(Full(below));
          return true;
      }
      return true;
    }
  }

  void RemoveLater(const std::string& path) {
    if (platform::RemoveAtRestart(path)) at_restart_.push_back(path);
  }

  // Only shortcuts in the installation's own shortcut folders, and only
  // while they still lead into the installation folder.
  void RemoveShortcuts(const std::vector<TRecordedShortcut>& shortcuts) {
    const std::string group = shell::GetProgramsFolder() + "\\" + texts::kProgramGroup;
    for (const TRecordedShortcut& shortcut : shortcuts) {
      std::string folder;
      switch (shortcut.Folder) {
        case TShortcutFolder::StartMenu:
          folder = shell::ShortcutFolder(shell::slStartMenu);
          break;
        case TShortcutFolder::Desktop:
          folder = shell::ShortcutFolder(shell::slDesktop);
          break;
        case TShortcutFolder::ProgramGroup:
          folder = group;
          break;
      }
      if (folder.empty()) continue;
      const std::string path = folder + "\\" + shortcut.FileName;
      const std::optional<shell::TShortcutLinks> links = shell::ReadShortcut(path);
      if (!links ||
          !(IsInFolder(links->Target, install_dir_) || IsInFolder(links->WorkDir, install_dir_))) {
        continue;
      }
      if (!DeleteFileW(core::Widen(path).c_str())) RemoveLater(path);
    }
    RemoveDirectoryW(core::Widen(group).c_str());
  }

  // Deepest first; a folder that still holds something stays.
  void RemoveFolders(backup::TTargetRemover& remover, std::vector<std::string> folders) {
    std::stable_sort(
        folders.begin(), folders.end(),
        [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
    for (const std::string& folder : folders) {
      const backup::TTargetRemover::TOutcome outcome = remover.RemoveEmptyFolder(folder);
      if (outcome.Result == TResult::NotEmpty && platform::SameName(folder, kUserDataFolder)) {
        user_data_kept_ = true;
        kept_.push_back(Full(folder));
      }
    }
  }

  // The running uninstaller cannot be deleted, but it can be moved: into the
  // temporary folder, which loses it at the next restart. Across volumes it
  // stays in place until the restart.
  void RemoveUninstaller(backup::TTargetRemover& remover) {
    const std::string uninstaller = Full(kUninstallerFileName);
    if (remover.RemoveFile(kUninstallerFileName).Result == TResult::Removed) return;
    const std::string moved = platform::MoveToTemporaryFolder(uninstaller);
    if (!moved.empty()) {
      platform::RemoveAtRestart(moved);
      return;
    }
    if (platform::FolderExists(install_dir_)) RemoveLater(uninstaller);
  }

  std::string ClosingText() const {
    std::string text = texts::kUninstallDone;
    for (const std::string& folder : kept_) {
      text += "\r\n\r\n" + std::string(texts::kUninstallKeptFolder) + folder;
    }
    if (!at_restart_.empty()) {
      text += "\r\n\r\n" + std::string(texts::kUninstallAtRestart);
      for (const std::string& path : at_restart_) text += "\r\n" + path;
    }
    return text;
  }

  const std::string install_dir_;
  TUninstallObserver& observer_;
  std::vector<std::string> kept_;
  std::vector<std::string> at_restart_;
  bool user_data_kept_ = false;
};

TUninstallOutcome Uninstall(const TUninstallPlan& plan, TUninstallObserver& observer) {
  const std::optional<std::string> location = shell::ReadInstallLocation();
  if (!location) {
    observer.ShowMessage(texts::kUninstallNotInstalled);
    return TUninstallOutcome::NothingToDo;
  }
  const std::string install_dir = *location;
  if (!platform::SameName(platform::FullPath(plan.Uninstaller),
                          platform::FullPath(install_dir + "\\" + kUninstallerFileName))) {
    observer.ShowMessage(std::string(texts::kUninstallNotThisInstallation) + "\r\n\r\n" +
                         plan.Uninstaller + "\r\n" + install_dir);
    return TUninstallOutcome::NothingToDo;
  }
  if (!observer.ConfirmRemoval()) return TUninstallOutcome::Declined;

  const std::string record_path = install_dir + "\\" + kRecordFileName;
  const TRecordReading reading = ReadRecordFile(record_path);
  if (reading.Status != TRecordStatus::Read) {
    observer.ShowMessage(std::string(texts::kUninstallRecordUnusable) + record_path + "\r\n" +
                         reading.Why);
    return TUninstallOutcome::RecordRefused;
  }
  return TUninstallation(install_dir, observer).Run(reading.Record);
}

}  // namespace

TUninstallOutcome RunUninstallation(const TUninstallPlan& plan, TUninstallObserver& observer) {
  try {
    return Uninstall(plan, observer);
  } catch (const std::exception& error) {
    observer.ShowMessage(error.what());
    return TUninstallOutcome::Stopped;
  }
}

}  // namespace setup::install
