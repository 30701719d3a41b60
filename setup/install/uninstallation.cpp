#include "install/uninstallation.h"

#include <windows.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "backup/exceptions.h"
#include "backup/file_system.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "install/install_record.h"
#include "install/program_shortcuts.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/protected_folder.h"
#include "release/installation_layout.h"
#include "shell/document_types.h"
#include "shell/shortcut.h"
#include "shell/special_folders.h"
#include "shell/uninstall_entry.h"
#include "texts/texts.h"

namespace setup::install {
namespace {

using TResult = backup::TTargetRemover::TResult;

std::size_t Depth(const std::string& path) {
  return static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
}

// The names directly in a folder; empty when it cannot be listed.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const core::TUniqueFind find(FindFirstFileW(core::Widen(folder + "\\*").c_str(), &found));
  if (!find) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(core::Narrow(name));
  } while (FindNextFileW(find.get(), &found));
  return names;
}

// The entry, and once it is gone the uninstaller's own end: the record, then
// the running program itself, moved to a fresh name in its folder (a later
// installation may put a new uninstaller at the old name before the
// restart), and the folder, both at the next restart. The folder is one
// only administrators can change, so no one can redirect these paths. An
// entry that stands keeps its uninstaller and record, for a new run to
// finish with; what is returned then is the closing box's paragraph that
// says so, else nothing.
std::string RemoveEntryAndUninstaller(const platform::TProtectedFolder& folder,
                                      const std::string& uninstaller) {
  const std::string why = shell::RemoveUninstallEntry();
  if (!why.empty()) {
    return "\r\n\r\n" + std::string(texts::kUninstallEntryStays) + shell::UninstallEntryKeyName() +
           "\r\n" + why;
  }
  // A replacement a killed installation left half-written goes too.
  for (const std::string& name :
       {std::string(release::kRecordFileName),
        release::kRecordFileName + std::string(platform::kReplacementSuffix),
        release::kUninstallerFileName + std::string(platform::kReplacementSuffix)}) {
    DeleteFileW(core::Widen(folder.Below(name)).c_str());
  }
  const std::string moved = platform::MoveToFreshName(uninstaller, folder.Path());
  if (moved.empty()) return std::string();
  platform::RemoveAtRestart(moved);
  platform::RemoveAtRestart(folder.Path());
  return std::string();
}

class TUninstallation {
 public:
  TUninstallation(const TInstallRecord& record, const platform::TProtectedFolder& folder,
                  const std::string& uninstaller, TUninstallObserver& observer)
      : record_(record),
        install_dir_(record.Location),
        folder_(folder),
        uninstaller_(uninstaller),
        observer_(observer) {}

  // The installation folder is opened once, name by name from its drive
  // without following a link anywhere, and checked by its handle: the folder
  // the installation made, or nothing is removed. Everything after goes
  // through handles below it, the folder's own removal included.
  TUninstallOutcome Run() {
    std::optional<backup::THeldFolder> folder;
    try {
      folder = backup::THeldFolder::OpenUnfollowed(install_dir_);
    } catch (const backup::Exception& error) {
      observer_.ShowMessage(texts::kUninstallFolderIsLink + install_dir_ + "\r\n" + error.what());
      return TUninstallOutcome::Refused;
    }
    if (folder && !IsTheInstalledFolder(*folder)) {
      observer_.ShowMessage(texts::kUninstallFolderNotTheSame + install_dir_);
      return TUninstallOutcome::Refused;
    }
    if (folder) {
      backup::TTargetRemover remover(std::move(*folder));
      if (!RemoveFiles(remover)) return TUninstallOutcome::Stopped;
      RemoveShortcutsAndTypes();
      RemoveFolders(remover);
      remover.RemoveBase();
    } else {
      // Said only when something was to be removed there: a run that
      // finishes an earlier one finds the folder gone, as it should.
      folder_missing_ = !record_.Files.empty();
      RemoveShortcutsAndTypes();
    }
    Conclude();
    return TUninstallOutcome::Removed;
  }

 private:
  std::string Full(const std::string& below) const { return install_dir_ + "\\" + below; }

  // The same folder as the record's: the same volume and file ID (when the
  // record keeps them) and the same path as the system names it.
  bool IsTheInstalledFolder(const backup::THeldFolder& folder) const {
    if (record_.LocationId) {
      const backup::TPathInfo id = folder.Identity();
      if (id.Volume != record_.LocationId->Volume || id.Index != record_.LocationId->Index) {
        return false;
      }
    }
    // Where the system cannot tell the path, the handle's identity decides.
    const std::string final_path = folder.FinalPath();
    return final_path.empty() ||
           (IsInFolder(final_path, install_dir_) && IsInFolder(install_dir_, final_path));
  }

  // The program first: while it runs, nothing else is touched yet. False
  // when the user gave up while it was running.
  bool RemoveFiles(backup::TTargetRemover& remover) {
    std::vector<std::string> files = record_.Files;
    std::stable_partition(files.begin(), files.end(), [](const std::string& file) {
      return platform::SameName(file, release::kProgramFileName);
    });
    for (const std::string& file : files) {
      if (!RemoveFile(remover, file)) return false;
    }
    return true;
  }

  bool RemoveFile(backup::TTargetRemover& remover, const std::string& below) {
    for (;;) {
      switch (remover.RemoveFile(below).Result) {
        case TResult::Removed:
        case TResult::Missing:
          return true;
        // Not what the installation wrote (a link, a folder), or what could
        // not be told apart from one: it stays, and the box names it.
        case TResult::Refused:
          not_removed_.push_back(Full(below));
          return true;
        case TResult::InUse:
          if (platform::IsProgramRunning(Full(release::kProgramFileName))) {
            if (!observer_.RetryWhenProgramClosed()) return false;
            continue;
          }
          not_removed_.push_back(Full(below));
          return true;
        case TResult::NotEmpty:
        case TResult::Failed:
          not_removed_.push_back(Full(below));
          return true;
      }
      return true;
    }
  }

  void RemoveShortcutsAndTypes() {
    RemoveShortcuts();
    if (record_.DocumentTypes) shell::UnregisterDocumentTypes(install_dir_);
  }

  // Only shortcuts in the installation's own shortcut folders, and only
  // while they still lead into the installation folder.
  void RemoveShortcuts() {
    const std::string group = ProgramGroupFolder();
    for (const TRecordedShortcut& shortcut : record_.Shortcuts) {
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
      // The user's own folders: never queued for a restart, where the path
      // could lead elsewhere by then.
      if (!DeleteFileW(core::Widen(path).c_str())) not_removed_.push_back(path);
    }
    platform::RemoveEmptyFolder(group);
  }

  // Deepest first; a folder that still holds something stays.
  void RemoveFolders(backup::TTargetRemover& remover) {
    std::vector<std::string> folders = record_.Folders;
    std::stable_sort(
        folders.begin(), folders.end(),
        [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
    for (const std::string& folder : folders) remover.RemoveEmptyFolder(folder);
  }

  // The record is emptied before the entry goes, so a run killed after it
  // finds nothing left to remove; then the entry and the uninstaller go. An
  // entry that stands is named in the closing box, and a new run finishes
  // from the emptied record.
  void Conclude() {
    try {
      TInstallRecord emptied;
      emptied.Location = install_dir_;
      emptied.LocationId = record_.LocationId;
      platform::WriteFileAtomically(folder_.Below(release::kRecordFileName), FormatRecord(emptied));
    } catch (const std::exception&) {
      // A later run would remove again what is already gone.
    }
    const std::string entry_stays = RemoveEntryAndUninstaller(folder_, uninstaller_);
    observer_.ShowMessage(ClosingText(entry_stays));
  }

  std::string ClosingText(const std::string& entry_stays) const {
    std::string text = entry_stays.empty() ? std::string(texts::kUninstallDone)
                                           : texts::kUninstallFilesRemoved + entry_stays;
    const std::vector<std::string> left = NamesIn(install_dir_);
    const bool user_data = std::any_of(left.begin(), left.end(), [](const std::string& name) {
      return platform::SameName(name, release::kUserDataFolderName);
    });
    if (user_data) {
      text += "\r\n\r\n" + std::string(texts::kUninstallKeptFolder) +
              Full(release::kUserDataFolderName);
    }
    if (left.size() > (user_data ? 1u : 0u)) {
      text += "\r\n\r\n" + std::string(texts::kUninstallKeptInstallFolder) + install_dir_;
    }
    if (folder_missing_) {
      text += "\r\n\r\n" + std::string(texts::kUninstallFolderMissing) + install_dir_;
    }
    if (!not_removed_.empty()) {
      text += "\r\n\r\n" + std::string(texts::kUninstallNotRemoved);
      for (const std::string& path : not_removed_) text += "\r\n" + path;
    }
    return text;
  }

  const TInstallRecord& record_;
  const std::string install_dir_;
  const platform::TProtectedFolder& folder_;
  const std::string uninstaller_;
  TUninstallObserver& observer_;
  std::vector<std::string> not_removed_;
  bool folder_missing_ = false;  // the record names files, but no folder was at its path
};

// An entry whose record is gone: what was made cannot be known, so nothing
// of it is touched; the entry and the uninstaller go, and the box says so.
// An entry that stands keeps its uninstaller: nothing at all went, so the
// removal stopped short as one cancelled does.
TUninstallOutcome RemoveWithoutRecord(const platform::TProtectedFolder& folder,
                                      const std::string& uninstaller,
                                      TUninstallObserver& observer) {
  const std::optional<std::string> location = shell::ReadInstallLocation();
  const std::string entry_stays = RemoveEntryAndUninstaller(folder, uninstaller);
  std::string text = entry_stays.empty() ? std::string(texts::kUninstallNoRecord)
                                         : texts::kUninstallNoRecordNothingRemoved + entry_stays;
  if (location && platform::FolderExists(*location)) {
    text += "\r\n\r\n" + std::string(texts::kUninstallKeptInstallFolder) + *location;
  }
  observer.ShowMessage(text);
  return entry_stays.empty() ? TUninstallOutcome::RemovedWithoutRecord : TUninstallOutcome::Stopped;
}

TUninstallOutcome Uninstall(const TUninstallPlan& plan, TUninstallObserver& observer) {
  const std::optional<std::string> registered = shell::ReadUninstaller();
  if (!registered) {
    observer.ShowMessage(texts::kUninstallNotInstalled);
    return TUninstallOutcome::NothingToDo;
  }
  if (!platform::SameName(platform::FullPath(plan.Uninstaller), platform::FullPath(*registered))) {
    observer.ShowMessage(std::string(texts::kUninstallNotThisInstallation) + "\r\n\r\n" +
                         plan.Uninstaller + "\r\n" + *registered);
    return TUninstallOutcome::NothingToDo;
  }
  // Held from here on: nothing can be put in its place meanwhile.
  std::string why;
  const std::optional<platform::TProtectedFolder> folder = platform::TProtectedFolder::Open(
      platform::ParentFolder(platform::FullPath(plan.Uninstaller)), why);
  if (!folder) {
    observer.ShowMessage(std::string(texts::kUninstallFolderUnsafe) +
                         platform::ParentFolder(plan.Uninstaller) + "\r\n" + why);
    return TUninstallOutcome::Refused;
  }
  if (!observer.ConfirmRemoval()) return TUninstallOutcome::Declined;

  const std::string record_path = folder->Below(release::kRecordFileName);
  if (!platform::FileExists(record_path)) {
    return RemoveWithoutRecord(*folder, plan.Uninstaller, observer);
  }
  const TRecordReading reading = ReadRecordFile(record_path);
  if (reading.Status != TRecordStatus::Read) {
    observer.ShowMessage(std::string(texts::kUninstallRecordUnusable) + record_path + "\r\n" +
                         reading.Why);
    return TUninstallOutcome::Refused;
  }
  return TUninstallation(reading.Record, *folder, plan.Uninstaller, observer).Run();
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
