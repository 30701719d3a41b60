// What an installation writes so that it can be removed later: the
// uninstaller and the record in a folder only administrators can change, and
// the product's entry in the list of installed programs, which names them.
//
// The uninstaller and the record are in place before the entry names them,
// and the record takes each thing before it is made. Where no such folder
// can be had (the program runs without an administrator's rights) the
// installation goes on without them and without an entry, as
// shortcuts that cannot be saved are silently missing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "install/install_record.h"
#include "install/record_journal.h"
#include "platform/protected_folder.h"

namespace setup::install {

class TUninstallRegistration {
 public:
  // uninstaller: the program's bytes; empty registers nothing.
  TUninstallRegistration(std::string install_dir, std::string_view uninstaller,
                         std::string web_site_url);

  // The installation folder as it was made and opened: its path as the
  // system names it and which folder it is. Call before Begin.
  void SetLocation(std::string install_dir, const TFolderId& id);

  // Finds or makes the uninstaller's folder and takes in the record of an
  // earlier installation into the same folder; then puts the uninstaller and
  // the record in place and writes the entry. Throws EPlatformError when the
  // folder was had but the uninstaller or the record cannot be written.
  void Begin();

  // Each is in the record on disk when it returns: call it before the thing
  // is made. Throws EPlatformError when the record cannot take it.
  void AddFile(const std::string& below);
  void AddFolder(const std::string& below);
  void AddShortcut(const TRecordedShortcut& shortcut);
  void AddDocumentTypes();

  // The size of the file AddFile took last, once it is complete.
  void SetLastFileSize(std::int64_t bytes);

  // An archive's run ended: what the record took goes to the disk.
  void ArchiveDone() noexcept;

  // The installation's run ended, however: the record is replaced whole,
  // complete, and the entry gets the installation's size. Throws nothing.
  void Finish() noexcept;

  // The uninstaller's folder; empty while none is had.
  std::string UninstallFolder() const;

 private:
  std::optional<platform::TProtectedFolder> FindUninstallFolder() const;
  void TakeEarlierRecord();
  void Append(const std::string& line);
  void WriteEntry() const;

  std::string install_dir_;
  const std::string_view uninstaller_;
  const std::string web_site_url_;
  std::optional<platform::TProtectedFolder> folder_;
  std::optional<TRecordJournal> journal_;
  TInstallRecord record_;
  // Bytes of each recorded file, by its folded name.
  std::unordered_map<std::string, std::int64_t> sizes_;
  std::string last_file_;
};

}  // namespace setup::install
