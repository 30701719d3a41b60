// What an installation writes so that it can be removed later: the
// uninstaller and the record in the installation folder, and the product's
// entry in the list of installed programs. It changes nothing of the
// installation itself: like the shortcuts, what cannot be written is
// silently missing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "install/install_record.h"

namespace setup::install {

class TUninstallRegistration {
 public:
  // uninstaller: the program's bytes; empty writes none (and the entry then
  // names a program that is not there).
  TUninstallRegistration(std::string install_dir, std::string_view uninstaller,
                         std::string web_site_url);

  // Takes in the record of an earlier installation into the same folder, puts
  // the uninstaller in place and writes the record and the entry.
  void Begin();

  // A file about to be restored, and its size once it is complete.
  void AddFile(const std::string& below);
  void SetLastFileSize(std::int64_t bytes);
  void AddFolder(const std::string& below);
  void AddShortcut(TShortcutFolder folder, const std::string& file_name);

  // Writes the record and the entry as they stand. Throws nothing.
  void Save() noexcept;

 private:
  std::string Path(const std::string& below) const;
  void WriteIntoFolder(const std::string& name, std::string_view bytes) const;
  void WriteEntry() const;

  const std::string install_dir_;
  const std::string_view uninstaller_;
  const std::string web_site_url_;
  TInstallRecord record_;
  // Bytes of each recorded file, by its folded name.
  std::unordered_map<std::string, std::int64_t> sizes_;
  std::string last_file_;
};

}  // namespace setup::install
