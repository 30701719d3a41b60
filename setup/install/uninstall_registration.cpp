#include "install/uninstall_registration.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <memory>

#include "backup/file_system.h"
#include "backup/stream.h"
#include "build_settings.h"
#include "platform/files.h"
#include "shell/uninstall_entry.h"

namespace setup::install {
namespace {

std::string Today() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char date[16];
  std::snprintf(date, sizeof date, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
  return date;
}

}  // namespace

TUninstallRegistration::TUninstallRegistration(std::string install_dir,
                                               std::string_view uninstaller,
                                               std::string web_site_url)
    : install_dir_(std::move(install_dir)),
      uninstaller_(uninstaller),
      web_site_url_(std::move(web_site_url)) {}

void TUninstallRegistration::Begin() {
  // An earlier installation's record passes the same rules as for the
  // uninstaller; one that cannot be used is started anew.
  const TRecordReading earlier = ReadRecordFile(Path(kRecordFileName));
  if (earlier.Status == TRecordStatus::Read) {
    record_ = earlier.Record;
    for (const std::string& file : record_.Files) {
      sizes_[FoldedName(file)] = platform::FileSize(Path(file));
    }
  }
  if (!uninstaller_.empty()) WriteIntoFolder(kUninstallerFileName, uninstaller_);
  Save();
}

void TUninstallRegistration::AddFile(const std::string& below) {
  record_.Files.push_back(below);
  sizes_[FoldedName(below)] = 0;
  last_file_ = below;
}

void TUninstallRegistration::SetLastFileSize(std::int64_t bytes) {
  if (!last_file_.empty()) sizes_[FoldedName(last_file_)] = bytes;
}

void TUninstallRegistration::AddFolder(const std::string& below) {
  record_.Folders.push_back(below);
}

void TUninstallRegistration::AddShortcut(TShortcutFolder folder, const std::string& file_name) {
  record_.Shortcuts.push_back({folder, file_name});
}

void TUninstallRegistration::Save() noexcept {
  try {
    TInstallRecord unique;
    MergeRecord(unique, record_);
    record_ = std::move(unique);
    WriteIntoFolder(kRecordFileName, FormatRecord(record_));
    WriteEntry();
  } catch (const std::exception&) {
    // Out of memory: the record stays as it was last written.
  }
}

std::string TUninstallRegistration::Path(const std::string& below) const {
  return install_dir_ + "\\" + below;
}

// Through the engine's opener: never through a link, never into a file that
// was there before.
void TUninstallRegistration::WriteIntoFolder(const std::string& name,
                                             std::string_view bytes) const {
  try {
    backup::TTargetOpener opener;
    std::unique_ptr<backup::TFileStream> file =
        opener.Create(install_dir_ + "\\", name, backup::TTargetOpener::TCreate::Replace);
    file->WriteBuffer(bytes.data(), bytes.size());
  } catch (const std::exception&) {
    // Silently missing, as a shortcut that cannot be saved.
  }
}

void TUninstallRegistration::WriteEntry() const {
  std::int64_t bytes =
      platform::FileSize(Path(kUninstallerFileName)) + platform::FileSize(Path(kRecordFileName));
  for (const auto& file : sizes_) bytes += file.second;
  shell::TUninstallEntry entry;
  entry.InstallLocation = install_dir_;
  entry.Uninstaller = Path(kUninstallerFileName);
  entry.WebSiteUrl = web_site_url_;
  entry.Publisher = kPublisher;
  entry.EstimatedSizeKiB = static_cast<std::uint32_t>((bytes + 1023) / 1024);
  entry.InstallDate = Today();
  try {
    shell::WriteUninstallEntry(entry);
  } catch (const std::exception&) {
    // Without rights to the machine's registry there is no entry, as there
    // are no document types; the installation says so when those fail.
  }
}

}  // namespace setup::install
