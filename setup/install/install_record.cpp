/*
 * Builds, parses and merges the text record of an installation. The line functions check an entry
 * against the path rules, then add its prefix and line end; FormatRecord joins such lines into a
 * whole record. Reading goes the other way: ReadRecordFile loads a bounded amount, and ParseRecord
 * splits it into lines, checks the head and hands the rest to ReadEntry, which applies the same
 * path rules. Nothing is kept between calls, and a bad record comes back as a status with a
 * reason.
 */
#include "install/install_record.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <unordered_set>

#include "backup/stream.h"
#include "backup/windows_names.h"
#include "core/utf8.h"

namespace setup::install {
namespace {

// ParseRecord compares this line whole, so a record that begins with any other text is refused as
// damaged.
constexpr char kFirstLine[] = "Zemrid-1 uninstall record 2";
// The space at the end belongs to the prefix: it keeps "location " from matching a "location-id"
// line, and the value starts right after it.
constexpr char kLocationLine[] = "location ";
constexpr char kLocationIdLine[] = "location-id ";
constexpr char kLastLine[] = "end";
constexpr char kFileEntry[] = "file ";
constexpr char kFolderEntry[] = "folder ";
constexpr char kShortcutEntry[] = "shortcut ";
constexpr char kDocumentTypesEntry[] = "document-types";
constexpr char kLineEnd[] = "\r\n";

struct TFolderName {
  TShortcutFolder folder;
  const char* name;
};

// Used both to write and to read records. Renaming an entry makes records that hold the old name
// damaged, and a name must not contain a space, because ReadEntry cuts at the first one.
constexpr TFolderName kShortcutFolders[] = {
    {TShortcutFolder::StartMenu, "start-menu"},
    {TShortcutFolder::Desktop, "desktop"},
    {TShortcutFolder::ProgramGroup, "program-group"},
};

bool IsUtf8(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!core::NextUtf8(text, pos)) return false;
  }
  return true;
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::strlen(prefix), prefix) == 0;
}

std::optional<TShortcutFolder> ShortcutFolderNamed(const std::string& name) {
  for (const TFolderName& known : kShortcutFolders) {
    if (name == known.name) return known.folder;
  }
  return std::nullopt;
}

const char* NameOf(TShortcutFolder folder) {
  for (const TFolderName& known : kShortcutFolders) {
    if (known.folder == folder) return known.name;
  }
  return "";
}

// The record's lines without their line ends. Text after the last line end
// is a write a kill interrupted: what it would have named was never made.
std::vector<std::string> CompleteLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) return lines;
    std::string line = text.substr(start, end - start);
    // The CR is optional on reading, so lines that end with LF alone are accepted too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
}

// Starts from a fresh reading, so entries collected before the bad line do not reach the caller.
TRecordReading Damaged(const std::string& why) {
  TRecordReading reading;
  reading.Status = TRecordStatus::Damaged;
  reading.Why = why;
  return reading;
}

// Sixteen lower-case hex digits each, a space between.
std::string FolderIdText(const TFolderId& id) {
  // Two groups of 16 digits and a space make 33 characters, the exact length ReadFolderId asks
  // for; the terminator fits as well.
  char text[40];
  std::snprintf(text, sizeof text, "%016llx %016llx", static_cast<unsigned long long>(id.Volume),
                static_cast<unsigned long long>(id.Index));
  return text;
}

// Takes only the form FolderIdText writes, so capitals and shorter texts fail. Sixteen digits of
// four bits fill the 64 bits exactly and none is shifted out. A text ending in "ff" after fourteen
// zeros gives 15, then 15 * 16 + 15 = 255. On failure value may be left half built.
bool ReadHex64(const std::string& text, std::uint64_t& value) {
  if (text.size() != 16) return false;
  value = 0;
  for (const char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return true;
}

std::optional<TFolderId> ReadFolderId(const std::string& text) {
  TFolderId id;
  // The length is tested first, which keeps text[16] and both substr calls in range.
  if (text.size() != 33 || text[16] != ' ' || !ReadHex64(text.substr(0, 16), id.Volume) ||
      !ReadHex64(text.substr(17), id.Index)) {
    return std::nullopt;
  }
  return id;
}

std::string LineNumber(std::size_t index) { return "line " + std::to_string(index + 1); }

// One entry line into the record; false when it is no entry at all.
bool ReadEntry(const std::string& line, TRecordReading& reading) {
  if (StartsWith(line, kFileEntry) || StartsWith(line, kFolderEntry)) {
    const bool file = StartsWith(line, kFileEntry);
    const std::string path = line.substr(std::strlen(file ? kFileEntry : kFolderEntry));
    if (!IsPathBelowInstallation(path)) {
      // A path that breaks the rules is set aside and the line still counts as an entry, so the
      // rest of the record stays usable.
      reading.Skipped.push_back(line);
    } else {
      (file ? reading.Record.Files : reading.Record.Folders).push_back(path);
    }
    return true;
  }
  if (line == kDocumentTypesEntry) {
    reading.Record.DocumentTypes = true;
    return true;
  }
  if (StartsWith(line, kShortcutEntry)) {
    const std::string rest = line.substr(std::strlen(kShortcutEntry));
    // Only the first space separates, since file names may contain spaces: "desktop Zemrid-1
    // v2.0.lnk" gives the folder "desktop" and the name "Zemrid-1 v2.0.lnk".
    const std::size_t space = rest.find(' ');
    if (space == std::string::npos) return false;
    const std::optional<TShortcutFolder> folder = ShortcutFolderNamed(rest.substr(0, space));
    if (!folder) return false;
    const std::string name = rest.substr(space + 1);
    if (!IsShortcutFileName(name)) {
      reading.Skipped.push_back(line);
    } else {
      reading.Record.Shortcuts.push_back({*folder, name});
    }
    return true;
  }
  return false;
}

// Keys go into the set as items are added, so a duplicate within `more` is added once. With
// FoldedName as key, "A.exe" merged with "a.EXE", "b.dll" and "B.DLL" gains only "b.dll".
template <class T, class Key>
void AddMissing(std::vector<T>& into, const std::vector<T>& more, Key key) {
  std::unordered_set<std::string> known;
  for (const T& item : into) known.insert(key(item));
  for (const T& item : more) {
    if (known.insert(key(item)).second) into.push_back(item);
  }
}

// The folder is part of the key: the same file name on the desktop and in the start menu is two
// shortcuts.
std::string ShortcutKey(const TRecordedShortcut& shortcut) {
  return std::string(NameOf(shortcut.Folder)) + " " + FoldedName(shortcut.FileName);
}

// Folded as Windows compares names; runs of backslashes become one, except
// the two that begin a network path; a final backslash goes.
std::string OneForm(const std::string& path) {
  const std::string folded = backup::FoldedName(path);
  std::string result;
  for (std::size_t i = 0; i < folded.size(); ++i) {
    if (i > 1 && folded[i] == '\\' && result.back() == '\\') continue;
    result += folded[i];
  }
  // A drive root loses its backslash too: "D:\" ends as the drive and colon, so the separator test
  // in IsInFolder finds the backslash that follows them in a longer path.
  if (result.size() > 1 && result.back() == '\\') result.pop_back();
  return result;
}

}  // namespace

bool IsInFolder(const std::string& path, const std::string& folder) {
  const std::string p = OneForm(path);
  const std::string f = OneForm(folder);
  // An empty folder is refused because it would be a prefix of every path.
  if (f.empty() || p.compare(0, f.size(), f) != 0) return false;
  // The prefix must end where a name ends: "C:\Zemrid1v2x" begins with the 12 characters of
  // "C:\Zemrid1v2", but the next one is "x", not a backslash.
  if (p.size() > f.size() && p[f.size()] != '\\') return false;
  // The added backslashes let one search find ".." as the first, a middle or the last name,
  // without matching a name such as "a..b".
  return ("\\" + p + "\\").find("\\..\\") == std::string::npos;
}

bool IsPathBelowInstallation(const std::string& path) {
  if (path.empty() || path.size() > kRecordMaxLine || !IsUtf8(path)) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = path.find('\\', start);
    const std::string name =
        path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // A leading, doubled or final backslash gives an empty name here, which the rules refuse.
    if (!backup::IsPlainName(name)) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

bool IsShortcutFileName(const std::string& name) {
  constexpr char kExtension[] = ".lnk";
  constexpr std::size_t kLength = sizeof kExtension - 1;
  // The length test comes before the substr, whose start would otherwise wrap below zero; it also
  // refuses a bare ".lnk".
  return name.find('\\') == std::string::npos && IsPathBelowInstallation(name) &&
         name.size() > kLength && backup::SameName(name.substr(name.size() - kLength), kExtension);
}

bool IsInstallationFolder(const std::string& path) {
  if (path.size() > kRecordMaxLine || !IsUtf8(path)) return false;
  std::size_t start = 0;
  // The cast is needed because isalpha is undefined for negative values, which bytes of non-ASCII
  // UTF-8 can be where char is signed.
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                     path[1] == ':' && path[2] == '\\';
  // The third character rules out the "\\?\" and "\\.\" prefixes, which do not name a network
  // share.
  const bool share = path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '?' &&
                     path[2] != '.' && path[2] != '\\';
  if (drive) {
    start = 3;
  } else if (share) {
    start = 2;
  } else {
    return false;
  }
  // A drive root joins with a doubled backslash ("D:\\Zemrid1v2").
  while (drive && start < path.size() && path[start] == '\\') ++start;
  const std::string rest = path.substr(start);
  // A bare drive root such as "D:\" leaves nothing here, so a whole drive is not accepted as an
  // installation folder.
  return !rest.empty() && IsPathBelowInstallation(rest);
}

std::string RecordHead(const std::string& location, const std::optional<TFolderId>& location_id) {
  if (!IsInstallationFolder(location)) return std::string();
  std::string head = std::string(kFirstLine) + kLineEnd + kLocationLine + location + kLineEnd;
  if (location_id) head += kLocationIdLine + FolderIdText(*location_id) + kLineEnd;
  return head;
}

std::string FileLine(const std::string& below) {
  return IsPathBelowInstallation(below) ? kFileEntry + below + kLineEnd : std::string();
}

std::string FolderLine(const std::string& below) {
  return IsPathBelowInstallation(below) ? kFolderEntry + below + kLineEnd : std::string();
}

std::string ShortcutLine(const TRecordedShortcut& shortcut) {
  if (!IsShortcutFileName(shortcut.FileName)) return std::string();
  return kShortcutEntry + std::string(NameOf(shortcut.Folder)) + " " + shortcut.FileName + kLineEnd;
}

std::string DocumentTypesLine() { return std::string(kDocumentTypesEntry) + kLineEnd; }

std::string FormatRecord(const TInstallRecord& record, bool complete) {
  // With a location that breaks the rules the head is empty, and ParseRecord will refuse the
  // resulting text for its first line.
  std::string text = RecordHead(record.Location, record.LocationId);
  for (const std::string& file : record.Files) text += FileLine(file);
  for (const std::string& folder : record.Folders) text += FolderLine(folder);
  for (const TRecordedShortcut& shortcut : record.Shortcuts) text += ShortcutLine(shortcut);
  if (record.DocumentTypes) text += DocumentTypesLine();
  if (complete) text += std::string(kLastLine) + kLineEnd;
  return text;
}

TRecordReading ParseRecord(const std::string& text) {
  if (text.size() > kRecordMaxBytes) {
    TRecordReading reading;
    reading.Status = TRecordStatus::TooLarge;
    reading.Why = "it is larger than " + std::to_string(kRecordMaxBytes) + " bytes";
    return reading;
  }
  const std::vector<std::string> lines = CompleteLines(text);
  // CompleteLines drops text without a line end, so a head cut short in its first line fails here
  // too.
  if (lines.empty() || lines.front() != kFirstLine) return Damaged("its first line is wrong");
  if (lines.size() < 2 || !StartsWith(lines[1], kLocationLine) ||
      !IsInstallationFolder(lines[1].substr(std::strlen(kLocationLine)))) {
    return Damaged("it names no installation folder");
  }
  TRecordReading reading;
  reading.Record.Location = lines[1].substr(std::strlen(kLocationLine));
  std::size_t first_entry = 2;
  if (lines.size() > 2 && StartsWith(lines[2], kLocationIdLine)) {
    reading.Record.LocationId = ReadFolderId(lines[2].substr(std::strlen(kLocationIdLine)));
    // The id line may be absent, but one that is present and malformed is damage and is not
    // treated as absent.
    if (!reading.Record.LocationId) return Damaged("line 3 is not a folder's id");
    first_entry = 3;
  }
  for (std::size_t i = first_entry; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() > kRecordMaxLine) return Damaged(LineNumber(i) + " is too long");
    if (line == kLastLine) {
      if (i + 1 != lines.size()) return Damaged(LineNumber(i + 1) + " follows the end");
      reading.Complete = true;
      break;
    }
    if (!ReadEntry(line, reading)) return Damaged(LineNumber(i) + " is not an entry");
  }
  // Also reached when the lines run out without "end"; Complete then stays false.
  reading.Status = TRecordStatus::Read;
  return reading;
}

TRecordReading ReadRecordFile(const std::string& path) {
  try {
    backup::TFileStream file(path, backup::TFileMode::fmOpenReadPlainFile);
    // The extra byte tells a file of exactly the allowed size from a larger one, which ParseRecord
    // then reports as too large without the rest being read.
    std::string text(kRecordMaxBytes + 1, '\0');
    std::size_t size = 0;
    // A read may return less than was asked for, so reading goes on until it returns nothing or
    // the buffer is full.
    while (size < text.size()) {
      const std::size_t n = file.Read(&text[size], text.size() - size);
      if (n == 0) break;
      size += n;
    }
    text.resize(size);
    return ParseRecord(text);
  } catch (const std::exception& error) {
    return Damaged(error.what());
  }
}

std::string FoldedName(const std::string& name) { return backup::FoldedName(name); }

// Merging the same record again adds nothing. LocationId stays as it is in `into`, even when only
// `more` has one.
void MergeRecord(TInstallRecord& into, const TInstallRecord& more) {
  into.DocumentTypes = into.DocumentTypes || more.DocumentTypes;
  AddMissing(into.Files, more.Files, FoldedName);
  AddMissing(into.Folders, more.Folders, FoldedName);
  AddMissing(into.Shortcuts, more.Shortcuts, ShortcutKey);
}

}  // namespace setup::install
