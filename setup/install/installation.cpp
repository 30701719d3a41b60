#include "install/installation.h"

#include <windows.h>

#include <cstdint>
#include <exception>
#include <optional>

#include "backup/backup.h"
#include "backup/backup_ui.h"
#include "backup/file_system.h"
#include "core/utf8.h"
#include "install/flash_notice.h"
#include "install/install_record.h"
#include "install/program_shortcuts.h"
#include "install/release_files.h"
#include "install/uninstall_registration.h"
#include "platform/files.h"
#include "release/installation_layout.h"
#include "shell/Unit2.h"
#include "shell/document_types.h"
#include "texts/texts.h"

namespace setup::install {
namespace {

// The archive engine's user interface, as the observer gives it.
class TObserverBackupUi final : public backup::TBackupUi {
 public:
  explicit TObserverBackupUi(TInstallObserver& observer) : observer_(observer) {}
  void ProcessMessages() override { observer_.ProcessMessages(); }
  void ShowError(const std::string& text) override { observer_.ShowEngineError(text); }
  bool AskVolume(const std::string& text) override { return observer_.AskForVolume(text); }

 private:
  TInstallObserver& observer_;
};

// The part of the progress one archive fills: the progress runs over both
// archives, each in proportion to its size.
struct TArchiveShare {
  std::int64_t before;
  std::int64_t size;
  std::int64_t total;

  int Percent(int archive_percent) const {
    if (total <= 0) return archive_percent;
    return static_cast<int>((before * 100 + size * archive_percent) / total);
  }
};

class TInstallation {
 public:
  TInstallation(const TInstallPlan& plan, TInstallObserver& observer)
      : plan_(plan),
        observer_(observer),
        ui_(observer),
        backup_file_(ui_),
        install_dir_(plan.InstallDir),
        registration_(plan.InstallDir, plan.Uninstaller, plan.WebSiteUrl) {
    // Blocks are inflated ahead on every core while this thread writes the
    // files and keeps the window answering.
    backup_file_.SetThreads(0);
  }

  // The whole sequence; false when an archive was not restored or anything
  // failed. However it ends, the record is completed.
  bool Run() {
    bool done = false;
    try {
      done = RunSteps();
    } catch (const std::exception&) {
      done = false;
    }
    registration_.Finish();
    return done;
  }

  // The progress goes once the extraction has ended, however it ended.
  void EndProgress() {
    if (!progress_shown_) return;
    progress_shown_ = false;
    observer_.HideProgress();
  }

 private:
  bool RunSteps() {
    observer_.ShowFolderButton(false);
    observer_.ShowStatus(texts::kInstalling);
    if (!ReleaseVolumesMatch()) return false;
    if (!OpenInstallFolder()) return false;
    registration_.Begin();
    const std::string program_archive = plan_.SourceDir + "\\" + release::kProgramArchiveName;
    const std::string data_archive = plan_.SourceDir + "\\" + release::kDataArchiveName;
    const std::int64_t program_size = ArchiveSize(program_archive);
    const std::int64_t data_size = ArchiveSize(data_archive);
    const std::int64_t total = program_size + data_size;
    ShowProgress(0);
    if (!Extract(program_archive, "", {0, program_size, total})) return false;
    for (const char* folder : release::kWorkingFolderNames) {
      registration_.AddFolder(folder);
      MakeWorkingFolder(folder);
    }
    if (!Extract(data_archive, std::string(release::kDataFolderName) + "\\",
                 {program_size, data_size, total})) {
      return false;
    }
    EndProgress();
    for (const TRecordedShortcut& shortcut : ProgramShortcutNames()) {
      registration_.AddShortcut(shortcut);
    }
    CreateProgramShortcuts(install_dir_, plan_.WebSiteUrl);
    registration_.AddDocumentTypes();
    shell::RegisterDocumentTypes(install_dir_);
    observer_.ShowStatus(texts::kInstallFinished);
    observer_.EnterFinishedState();
    if (!shell::IsFlashPlayerInstalled()) {
      ShowFlashNotice([this](const std::string& text) { observer_.ShowMessage(text); });
    }
    return true;
  }

  // The installation folder, made and opened once below its base folder and
  // never through a link at its own name (one there is refused, naming it).
  // A link at a folder above is resolved here, once: what it leads to is the
  // folder every step then uses and the record keeps. Everything below it is
  // written through the handle held, whatever its path leads to later.
  bool OpenInstallFolder() {
    const std::string base = BaseFolderOf(plan_.InstallDir);
    try {
      backup::ForceDirectories(base);
      const backup::THeldFolder held_base = backup::THeldFolder::OpenFollowed(base);
      install_dir_ = ResolvedInstallDir(base, held_base.FinalPath());
      folder_ = std::make_shared<const backup::THeldFolder>(
          held_base.MakeBelow(release::kInstallFolderName, install_dir_));
    } catch (const backup::EFOpenError&) {
      const backup::TPathKind kind = KindAt(plan_.InstallDir);
      if (kind == backup::TPathKind::Link || kind == backup::TPathKind::File ||
          kind == backup::TPathKind::Other) {
        observer_.ShowMessage(texts::kInstallFolderNotAFolder + plan_.InstallDir);
      }
      return false;
    } catch (const backup::Exception&) {
      return false;
    }
    backup_file_.SetDestinationFolder(folder_);
    const backup::TPathInfo id = folder_->Identity();
    registration_.SetLocation(install_dir_, {id.Volume, id.Index});
    return true;
  }

  // Where the installation folder is made: InstallBase, the folder above
  // "\Zemrid1v2"; its drive's root when the base is empty.
  static std::string BaseFolderOf(const std::string& install_dir) {
    std::string base = platform::ParentFolder(install_dir);
    if (base.empty()) return "\\";
    // "C:\\Zemrid1v2" (a drive root chosen) has "C:\" above it.
    if (base.size() == 2 && base[1] == ':') base += '\\';
    return base;
  }

  // The installation folder's path as the plan gives it, unless a link above
  // it was resolved to another folder: then the folder it leads to.
  std::string ResolvedInstallDir(const std::string& base, const std::string& final_base) const {
    if (final_base.empty() || (IsInFolder(final_base, base) && IsInFolder(base, final_base))) {
      return plan_.InstallDir;
    }
    const bool root = !final_base.empty() && final_base.back() == '\\';
    return final_base + (root ? "" : "\\") + release::kInstallFolderName;
  }

  static backup::TPathKind KindAt(const std::string& path) {
    try {
      return backup::QueryPath(path, false).Kind;
    } catch (const backup::Exception&) {
      return backup::TPathKind::Missing;
    }
  }

  // A working folder below the folder held; a failure is ignored, as the
  // folders' step always has (the engine then refuses to write through it).
  void MakeWorkingFolder(const std::string& name) {
    try {
      folder_->MakeBelow(name, install_dir_ + "\\" + name);
    } catch (const backup::Exception&) {
      // What cannot be made shows up later, when something is put there.
    }
  }

  // A release's volumes there now, both first volumes included, checked
  // before anything is written; those given later are checked when given.
  // The engine reads every volume through the handle it was checked by.
  bool ReleaseVolumesMatch() {
    if (plan_.Manifest.State == release::TReleaseManifest::TState::None) return true;
    volumes_.emplace(
        plan_.Manifest, plan_.SourceDir,
        std::vector<std::string>{release::kProgramArchiveName, release::kDataArchiveName});
    if (!Accepted(volumes_->CheckPresent(GoOn()))) return false;
    backup_file_.OnOpenVolume = [this](backup::TBackupFile&, const std::string& volume) {
      TCheck check = TCheck::Matches;
      std::unique_ptr<backup::TStream> stream = volumes_->Open(volume, GoOn(), check);
      Accepted(check);
      return stream;
    };
    return true;
  }

  bool Accepted(TCheck check) {
    if (check == TCheck::Differs) {
      observer_.ShowMessage(texts::kReleaseFileChanged + volumes_->Changed());
    }
    if (check == TCheck::Missing) {
      observer_.ShowMessage(texts::kReleaseFileMissing + volumes_->Changed());
    }
    return check == TCheck::Matches;
  }

  // For the progress: a checked volume's size through its handle.
  std::int64_t ArchiveSize(const std::string& path) {
    return volumes_ ? volumes_->Size(platform::LastName(path)) : platform::FileSize(path);
  }

  // The window keeps answering while files are hashed, and "Çıkış" stops it.
  TGoOn GoOn() {
    return [this] {
      observer_.ProcessMessages();
      return !observer_.StopRequested();
    };
  }

  void ShowProgress(int percent) {
    progress_shown_ = true;
    observer_.ShowProgress(percent);
  }

  // Restores one archive into the folder `below` the installation folder
  // (empty or ending in '\\'); a request to end the program stops it after the
  // current block. The record takes every file before the engine makes it,
  // and goes to the disk however the run ends.
  bool Extract(const std::string& archive, const std::string& below, const TArchiveShare& share) {
    const std::string dest_dir = install_dir_ + "\\" + below;
    backup_file_.OnRestoreFile = [this, dest_dir, below](backup::TBackupFile&,
                                                         std::string& file_name, std::int32_t,
                                                         bool& do_restore) {
      if (do_restore && file_name.compare(0, dest_dir.size(), dest_dir) == 0) {
        registration_.AddFile(below + file_name.substr(dest_dir.size()));
      }
    };
    backup_file_.OnFileRestored = [this](backup::TBackupFile&, std::string&,
                                         std::unique_ptr<backup::TFileStream>& stream) {
      registration_.SetLastFileSize(stream ? stream->Size() : 0);
    };
    const TArchiveDoneWhenLeft flush{registration_};
    backup_file_.OnProgress = [this, share](backup::TBackupFile&, const std::string&,
                                            backup::TPercentage percent, bool& go_on) {
      if (observer_.StopRequested()) {
        go_on = false;
        return;
      }
      ShowProgress(share.Percent(percent));
    };
    try {
      return backup_file_.Restore(archive, dest_dir);
    } catch (const backup::EThreadError&) {
      // No worker would start, and nothing was read yet: this thread alone.
      backup_file_.SetThreads(1);
      return backup_file_.Restore(archive, dest_dir);
    }
  }

  // An archive's run ended, also by an exception: what the record took goes
  // to the disk.
  struct TArchiveDoneWhenLeft {
    TUninstallRegistration& registration;
    ~TArchiveDoneWhenLeft() { registration.ArchiveDone(); }
  };

  const TInstallPlan& plan_;
  TInstallObserver& observer_;
  TObserverBackupUi ui_;
  backup::TBackupFile backup_file_;
  // The installation folder every step uses: the plan's, or where a link
  // above it led.
  std::string install_dir_;
  std::shared_ptr<const backup::THeldFolder> folder_;
  TUninstallRegistration registration_;
  std::optional<TReleaseVolumes> volumes_;  // with a manifest: the volumes checked and held
  bool progress_shown_ = false;
};

}  // namespace

TInstallOutcome RunInstallation(const TInstallPlan& plan, TInstallObserver& observer) {
  TInstallation installation(plan, observer);
  const bool done = installation.Run();
  installation.EndProgress();
  if (observer.StopRequested()) return TInstallOutcome::Stopped;
  if (done) return TInstallOutcome::Installed;
  observer.ShowMessage(texts::kInstallFailed);
  observer.ShowFolderButton(true);
  observer.ShowStatus(plan.InstallDir);
  return TInstallOutcome::Failed;
}

}  // namespace setup::install
