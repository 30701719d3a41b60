// Shortcut files (.lnk) in the user's shell folders or in a given folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace setup::shell {

// Where CreateShortcut puts a shortcut. The folders of the first four come
// from the per-user registry values the shell keeps for them:
//   slDesktop      HKCU\...\CurrentVersion\Explorer\Shell Folders  "Desktop"
//   slQuickLaunch  HKCU\...\CurrentVersion\GrpConv\MapGroups       "Quick Launch"
//   slSendTo       HKCU\...\CurrentVersion\Explorer\Shell Folders  "SendTo"
//   slStartMenu    HKCU\...\CurrentVersion\Explorer\Shell Folders  "Start Menu"
//   slFolder       the caller's folder
// Any other value selects no folder.
enum ShortcutLocation : std::uint8_t { slDesktop, slQuickLaunch, slSendTo, slStartMenu, slFolder };

// Creates the shortcut `link_name`.lnk that opens `target` (a file path or a
// URL) with `arguments`, described by `description`, starting in `work_dir`
// (empty: the target's text up to and including its last backslash or colon).
//
// The file goes into the folder of `location`: for slFolder that folder is
// `folder`; for the others `folder`, when not empty, names a subfolder of the
// location's folder, which must already exist (it is not created here).
//
// Returns the shortcut's full path, or an empty string when the location has
// no folder (a missing registry value, an empty `folder` for slFolder, an
// unknown location). The registry key of the location is created when it is
// missing. A shortcut that cannot be saved is silently missing: its path is
// returned all the same. Needs COM on the calling thread.
//
// Throws EShellError when the shell's link object cannot be created.
std::string CreateShortcut(const std::string& target, ShortcutLocation location,
                           const std::string& link_name, const std::string& folder,
                           const std::string& work_dir, const std::string& arguments,
                           const std::string& description);

// The folder of a location as CreateShortcut would find it (slFolder has
// none), read without creating anything; empty when the value is missing.
std::string ShortcutFolder(ShortcutLocation location);

// What a saved shortcut opens and where it starts, as stored.
struct TShortcutLinks {
  std::string Target;
  std::string WorkDir;
};

// Reads the shortcut file at path; nothing when it cannot be read as one.
// Needs COM on the calling thread.
std::optional<TShortcutLinks> ReadShortcut(const std::string& path);

}  // namespace setup::shell
