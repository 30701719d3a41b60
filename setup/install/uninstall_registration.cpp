#include "install/uninstall_registration.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <exception>

#include "build_settings.h"
#include "core/utf8.h"
#include "platform/files.h"
#include "shell/special_folders.h"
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

// A name no one can have made beforehand: a folder in the machine's data
// folder can be made by any user, and one made by someone else is never ours.
std::string FreshName() {
  GUID guid{};
  wchar_t text[40] = {};
  if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, text, 40) == 0) return std::string();
  return core::Narrow(text);
}

}  // namespace

TUninstallRegistration::TUninstallRegistration(std::string install_dir,
                                               std::string_view uninstaller,
                                               std::string web_site_url)
    : install_dir_(std::move(install_dir)),
      uninstaller_(uninstaller),
      web_site_url_(std::move(web_site_url)) {
  record_.Location = install_dir_;
}

void TUninstallRegistration::SetLocation(std::string install_dir, const TFolderId& id) {
  install_dir_ = std::move(install_dir);
  record_.Location = install_dir_;
  record_.LocationId = id;
}

// The folder the entry's uninstaller is in, when it is one of ours; else the
// product's folder in the machine's data folder; else, when someone else
// made that one, a folder of a fresh name beside it.
std::optional<platform::TProtectedFolder> TUninstallRegistration::FindUninstallFolder() const {
  const std::string data = shell::GetCommonAppDataFolder();
  if (data.empty()) return std::nullopt;
  std::string why;
  if (const std::optional<std::string> registered = shell::ReadUninstaller()) {
    const std::string folder = platform::ParentFolder(*registered);
    if (platform::SameName(platform::LastName(*registered), release::kUninstallerFileName) &&
        platform::SameName(platform::ParentFolder(folder), data) &&
        platform::SameName(
            platform::LastName(folder).substr(0, sizeof release::kUninstallFolderName - 1),
            release::kUninstallFolderName)) {
      if (auto found = platform::TProtectedFolder::Open(folder, why)) return found;
    }
  }
  const std::string preferred = data + "\\" + release::kUninstallFolderName;
  if (auto made = platform::TProtectedFolder::Make(preferred, why)) return made;
  const std::string fresh = FreshName();
  if (fresh.empty()) return std::nullopt;
  return platform::TProtectedFolder::Make(preferred + " " + fresh, why);
}

// The record of an earlier installation into the same folder: its files stay
// this installation's to remove. One of another folder is left behind with
// that folder, as the entry moves here.
void TUninstallRegistration::TakeEarlierRecord() {
  const TRecordReading earlier = ReadRecordFile(folder_->Below(release::kRecordFileName));
  if (earlier.Status != TRecordStatus::Read ||
      !platform::SameName(platform::FullPath(earlier.Record.Location),
                          platform::FullPath(install_dir_))) {
    return;
  }
  MergeRecord(record_, earlier.Record);
  for (const std::string& file : record_.Files) {
    sizes_[FoldedName(file)] = platform::FileSize(install_dir_ + "\\" + file);
  }
}

void TUninstallRegistration::Begin() {
  if (uninstaller_.empty()) return;
  folder_ = FindUninstallFolder();
  if (!folder_) return;
  TakeEarlierRecord();
  platform::WriteFileAtomically(folder_->Below(release::kUninstallerFileName), uninstaller_);
  journal_.emplace(folder_->Below(release::kRecordFileName), record_);
  WriteEntry();
}

void TUninstallRegistration::Append(const std::string& line) {
  if (journal_) journal_->Append(line);
}

void TUninstallRegistration::AddFile(const std::string& below) {
  Append(FileLine(below));
  record_.Files.push_back(below);
  sizes_[FoldedName(below)] = 0;
  last_file_ = below;
}

void TUninstallRegistration::AddFolder(const std::string& below) {
  Append(FolderLine(below));
  record_.Folders.push_back(below);
}

void TUninstallRegistration::AddShortcut(const TRecordedShortcut& shortcut) {
  Append(ShortcutLine(shortcut));
  record_.Shortcuts.push_back(shortcut);
}

void TUninstallRegistration::AddDocumentTypes() {
  Append(DocumentTypesLine());
  record_.DocumentTypes = true;
}

void TUninstallRegistration::SetLastFileSize(std::int64_t bytes) {
  if (!last_file_.empty()) sizes_[FoldedName(last_file_)] = bytes;
}

void TUninstallRegistration::ArchiveDone() noexcept {
  try {
    if (journal_) journal_->Flush();
  } catch (const std::exception&) {
    // What was written stays; only a power cut could lose it now.
  }
}

void TUninstallRegistration::Finish() noexcept {
  if (!journal_) return;
  try {
    TInstallRecord unique;
    unique.Location = record_.Location;
    unique.LocationId = record_.LocationId;
    MergeRecord(unique, record_);
    journal_->Finish(unique);
    WriteEntry();
  } catch (const std::exception&) {
    // The journal stays as it is: it names everything, only less tidily.
  }
}

std::string TUninstallRegistration::UninstallFolder() const {
  return folder_ ? folder_->Path() : std::string();
}

void TUninstallRegistration::WriteEntry() const {
  std::int64_t bytes = platform::FileSize(folder_->Below(release::kUninstallerFileName)) +
                       platform::FileSize(folder_->Below(release::kRecordFileName));
  for (const auto& file : sizes_) bytes += file.second;
  shell::TUninstallEntry entry;
  entry.InstallLocation = install_dir_;
  entry.Uninstaller = folder_->Below(release::kUninstallerFileName);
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
