// The record of an installation: what setup.exe made, kept in the
// installation folder so that the uninstaller can remove exactly that.
//
// The folder may be writable by anyone while the uninstaller runs as
// administrator, so the record is read as hostile input: every path must lie
// strictly below the installation folder, every shortcut is only a file name
// in one of the installation's own shortcut folders, and a damaged or
// oversized record is refused as a whole.
//
// The text, UTF-8, one entry per line (CR LF or LF):
//   Zemrid-1 uninstall record 1
//   file Zemrid1.exe
//   file _zemriddata\metin01.zmr
//   folder _calisma
//   shortcut start-menu Zemrid-1 v2.0.lnk
//   shortcut desktop Zemrid-1.lnk
//   shortcut program-group Zemrid-1 Yardım.lnk
//   end
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace setup::install {

// The record's and the uninstaller's names in the installation folder.
inline constexpr char kRecordFileName[] = "kaldir.dat";
inline constexpr char kUninstallerFileName[] = "kaldir.exe";

// A record larger than this is refused unread; a line longer than this is damage.
inline constexpr std::size_t kRecordMaxBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kRecordMaxLine = 1024;

// The folders the installation puts shortcuts in.
enum class TShortcutFolder { StartMenu, Desktop, ProgramGroup };

struct TRecordedShortcut {
  TShortcutFolder Folder = TShortcutFolder::StartMenu;
  std::string FileName;  // "Zemrid-1.lnk"
};

struct TInstallRecord {
  std::vector<std::string> Files;    // below the installation folder, '\' between names
  std::vector<std::string> Folders;  // the same, made by the installation
  std::vector<TRecordedShortcut> Shortcuts;
};

// A path the uninstaller may touch: relative, strictly below the
// installation folder, names separated by single '\'. Refused: an empty path
// or name, "." and "..", a drive, an absolute or UNC path, '/', ':' (drives
// and alternate data streams), the characters Windows refuses in names,
// control characters, a name ending in a dot or a space (Windows trims
// them), device names (NUL, CON, COM1 ...), text that is not UTF-8, and paths
// longer than a record line.
bool IsPathBelowInstallation(const std::string& path);

// A shortcut's file name: one name (no '\') that passes the rule above and
// ends in ".lnk".
bool IsShortcutFileName(const std::string& name);

// True when path is folder itself or lies below it, compared as Windows
// compares paths of one form: without case (ASCII letters), runs of
// backslashes as one, a final backslash of folder ignored. A path with a ".."
// name is never inside. For shortcuts, which store what they open.
bool IsInFolder(const std::string& path, const std::string& folder);

// The record's text. Entries that break the rules above are left out.
std::string FormatRecord(const TInstallRecord& record);

enum class TRecordStatus {
  Read,
  Damaged,   // no first or last line, an unknown entry, an over-long line
  TooLarge,  // more than kRecordMaxBytes
};

struct TRecordReading {
  TRecordStatus Status = TRecordStatus::Damaged;
  TInstallRecord Record;             // what may be removed (empty unless Read)
  std::vector<std::string> Skipped;  // well-formed entries whose path breaks the rules
  std::string Why;                   // for Damaged and TooLarge: what is wrong, with the line
};

TRecordReading ParseRecord(const std::string& text);

// The record file at path, read without following a link at its name and
// never beyond what a record may hold; Damaged, with the system's reason,
// when it cannot be opened or read.
TRecordReading ReadRecordFile(const std::string& path);

// A name as Windows compares names: ASCII letters without case.
std::string FoldedName(const std::string& name);

// Adds what `more` has and `into` lacks, in order. Names are compared as
// Windows compares them (ASCII letters without case).
void MergeRecord(TInstallRecord& into, const TInstallRecord& more);

}  // namespace setup::install
