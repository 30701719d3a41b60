// The product's entry in Windows' list of installed programs (Settings, Apps;
// Add or Remove Programs), in the registry view of a 32-bit program, as the
// product is one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace setup::shell {

struct TUninstallEntry {
  std::string InstallLocation;  // the installation folder
  std::string Uninstaller;      // the uninstaller's full path
  std::string WebSiteUrl;
  std::string Publisher;
  std::uint32_t EstimatedSizeKiB = 0;
  std::string InstallDate;  // YYYYMMDD
};

// HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zemrid-1 v2.0 in
// the 32-bit view, with DisplayName, DisplayVersion, DisplayIcon (the
// installed program), InstallLocation, UninstallString (the uninstaller, in
// quotes), URLInfoAbout, Publisher, EstimatedSize, InstallDate, NoModify and
// NoRepair. An entry that is there is replaced value by value. Throws
// EShellError naming the key when the registry refuses.
void WriteUninstallEntry(const TUninstallEntry& entry);

// The installation folder the entry names; nothing without an entry.
std::optional<std::string> ReadInstallLocation();

// The uninstaller the entry runs: the path UninstallString holds in quotes;
// nothing without an entry or when the value is not one quoted path.
std::optional<std::string> ReadUninstaller();

// Removes the entry with every key below it: the keys below first, then the
// entry's own key with its values in one step, so until then the entry stays
// whole and still runs its uninstaller. Whether it is gone is asked of the
// registry afterwards. Empty when it is gone (also when there was none); else
// why it still stands.
std::string RemoveUninstallEntry();

// The entry's key as the registry editor shows it, for the user's eyes.
std::string UninstallEntryKeyName();

}  // namespace setup::shell
