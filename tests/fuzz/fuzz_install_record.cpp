// libFuzzer target: the installation's record as the elevated uninstaller
// reads it. A finding is: an entry read that breaks the rules on what may be
// removed, a refusal without a reason or with entries, a record that does not
// read back the same once written, or a record cut off at some byte (as a
// kill cuts the journal) that names anything the whole one does not name
// before that place.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "install/install_record.h"

namespace {

namespace install = setup::install;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "record reader: %s\n", what);
    std::abort();
  }
}

std::vector<std::string> ShortcutKeys(const install::TInstallRecord& record) {
  std::vector<std::string> keys;
  for (const install::TRecordedShortcut& shortcut : record.Shortcuts) {
    keys.push_back(std::to_string(static_cast<int>(shortcut.Folder)) + shortcut.FileName);
  }
  return keys;
}

bool IsPrefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  if (part.size() > whole.size()) return false;
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] != whole[i]) return false;
  }
  return true;
}

void CheckRules(const install::TRecordReading& reading) {
  if (reading.Status != install::TRecordStatus::Read) {
    Check(!reading.Why.empty(), "a refusal without a reason");
    Check(reading.Record.Files.empty() && reading.Record.Folders.empty() &&
              reading.Record.Shortcuts.empty(),
          "a refused record with entries");
    return;
  }
  Check(install::IsInstallationFolder(reading.Record.Location), "a location that breaks the rules");
  for (const std::string& file : reading.Record.Files) {
    Check(install::IsPathBelowInstallation(file), "a file that breaks the rules");
  }
  for (const std::string& folder : reading.Record.Folders) {
    Check(install::IsPathBelowInstallation(folder), "a folder that breaks the rules");
  }
  for (const install::TRecordedShortcut& shortcut : reading.Record.Shortcuts) {
    Check(install::IsShortcutFileName(shortcut.FileName), "a shortcut that breaks the rules");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says where a kill cuts the record, as a share of its length.
  const std::size_t cut_share = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const install::TRecordReading reading = install::ParseRecord(text);
  CheckRules(reading);
  if (reading.Status != install::TRecordStatus::Read) return 0;

  const install::TRecordReading again =
      install::ParseRecord(install::FormatRecord(reading.Record, reading.Complete));
  Check(again.Status == install::TRecordStatus::Read, "a written record that does not read");
  Check(again.Complete == reading.Complete, "completeness changed once written");
  Check(again.Record.Location == reading.Record.Location, "the location changed once written");
  Check(again.Record.Files == reading.Record.Files, "files changed once written");
  Check(again.Record.Folders == reading.Record.Folders, "folders changed once written");
  Check(ShortcutKeys(again.Record) == ShortcutKeys(reading.Record),
        "shortcuts changed once written");
  Check(again.Record.DocumentTypes == reading.Record.DocumentTypes,
        "document types changed once written");

  const install::TRecordReading cut =
      install::ParseRecord(text.substr(0, text.size() * cut_share / 255));
  CheckRules(cut);
  if (cut.Status == install::TRecordStatus::Read) {
    Check(cut.Record.Location == reading.Record.Location, "a cut record names another folder");
    Check(IsPrefix(cut.Record.Files, reading.Record.Files), "a cut record names other files");
    Check(IsPrefix(cut.Record.Folders, reading.Record.Folders), "a cut record names other folders");
    Check(IsPrefix(ShortcutKeys(cut.Record), ShortcutKeys(reading.Record)),
          "a cut record names other shortcuts");
    Check(!cut.Record.DocumentTypes || reading.Record.DocumentTypes,
          "a cut record names document types");
  }
  return 0;
}
