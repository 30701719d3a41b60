// The record of an installation: what setup.exe made, kept beside the
// uninstaller in a folder only administrators can write, so that the
// uninstaller removes exactly that.
//
// The record is a journal: each file, folder, shortcut and the document types
// are written into it before they are made, so a kill at any moment leaves a
// record that names everything that may exist. When the installation's run
// ends the record is replaced whole, with its last line "end". A record
// without that line was cut off by a kill and is read all the same; a last
// line without its line end is a write the kill interrupted, and what it
// would have named was never made.
//
// The record is still read as damaged input may be: every path must lie
// strictly below the installation folder, every shortcut is only a file name
// in one of the installation's own shortcut folders, and a damaged or
// oversized record is refused as a whole.
//
// The text, UTF-8, one entry per line (CR LF):
//   Zemrid-1 uninstall record 2
//   location C:\Program Files (x86)\Zemrid1v2
//   location-id 00000000b2c3d4e5 0001000000012345
//   file Zemrid1.exe
//   file _zemriddata\metin01.zmr
//   folder _calisma
//   shortcut start-menu Zemrid-1 v2.0.lnk
//   shortcut desktop Zemrid-1.lnk
//   shortcut program-group Zemrid-1 Yardım.lnk
//   document-types
//   end
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "release/installation_layout.h"

namespace setup::install {

// A record larger than this is refused unread; a line longer than this is damage.
inline constexpr std::size_t kRecordMaxBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kRecordMaxLine = 1024;

// The folders the installation puts shortcuts in.
enum class TShortcutFolder { StartMenu, Desktop, ProgramGroup };

struct TRecordedShortcut {
  TShortcutFolder Folder = TShortcutFolder::StartMenu;
  std::string FileName;  // "Zemrid-1.lnk"
};

// Which folder the installation folder is, of every folder on the machine:
// its volume's serial number and its file ID there.
struct TFolderId {
  std::uint64_t Volume = 0;
  std::uint64_t Index = 0;
};

struct TInstallRecord {
  std::string Location;  // the installation folder, absolute, as the system names it
  // The folder found at Location when it was made; none in a record of an
  // installation from before this was kept.
  std::optional<TFolderId> LocationId;
  std::vector<std::string> Files;    // below the installation folder, '\' between names
  std::vector<std::string> Folders;  // the same, made by the installation
  std::vector<TRecordedShortcut> Shortcuts;
  bool DocumentTypes = false;  // .zmr and .fhr were (or were about to be) registered
};

// A path the uninstaller may touch: relative, strictly below the
// installation folder, names separated by single '\'. Refused: an empty path
// or name, "." and "..", a drive, an absolute or UNC path, '/', ':' (drives
// and alternate data streams), the characters Windows refuses in names,
// control characters, a name ending in a dot or a space (Windows trims
// them), device names (NUL, CON, COM1 ...), text that is not UTF-8, and paths
// longer than a record line: the rules of backup/windows_names.h, so every
// name the installation writes is one the record holds.
bool IsPathBelowInstallation(const std::string& path);

// The installation folder as the record names it: a drive's folder
// ("C:\Zemrid1v2", also "D:\\Zemrid1v2" as a drive root joins) or a network
// share's, every name in it plain by the rule above.
bool IsInstallationFolder(const std::string& path);

// A shortcut's file name: one name (no '\') that passes the rule above and
// ends in ".lnk".
bool IsShortcutFileName(const std::string& name);

// True when path is folder itself or lies below it, compared as Windows
// compares paths of one form: without case (backup/windows_names.h), runs of
// backslashes as one, a final backslash of folder ignored. A path with a ".."
// name is never inside. For shortcuts, which store what they open.
bool IsInFolder(const std::string& path, const std::string& folder);

// The journal's lines, each with its line end. Empty when the entry breaks
// the rules above: the record cannot hold it.
std::string RecordHead(const std::string& location,
                       const std::optional<TFolderId>& location_id = std::nullopt);
std::string FileLine(const std::string& below);
std::string FolderLine(const std::string& below);
std::string ShortcutLine(const TRecordedShortcut& shortcut);
std::string DocumentTypesLine();

// The whole record, its entries as a journal would have them and, when
// `complete`, the last line "end". Entries that break the rules are left out.
std::string FormatRecord(const TInstallRecord& record, bool complete = true);

enum class TRecordStatus {
  Read,
  Damaged,   // no first line or location, a malformed location-id, an unknown entry, an
             // over-long line, text after "end"
  TooLarge,  // more than kRecordMaxBytes
};

struct TRecordReading {
  TRecordStatus Status = TRecordStatus::Damaged;
  // False when the record was cut off by a kill: it names everything that
  // may exist, and maybe more.
  bool Complete = false;
  TInstallRecord Record;             // what may be removed (empty unless Read)
  std::vector<std::string> Skipped;  // well-formed entries whose path breaks the rules
  std::string Why;                   // for Damaged and TooLarge: what is wrong, with the line
};

TRecordReading ParseRecord(const std::string& text);

// The record file at path, read without following a link at its name and
// never beyond what a record may hold; Damaged, with the system's reason,
// when it cannot be opened or read.
TRecordReading ReadRecordFile(const std::string& path);

// A path as Windows compares names (backup/windows_names.h): a key, not a
// name to show.
std::string FoldedName(const std::string& name);

// Adds what `more` has and `into` lacks, in order. Names are compared as
// Windows compares them. The location stays `into`'s.
void MergeRecord(TInstallRecord& into, const TInstallRecord& more);

}  // namespace setup::install
