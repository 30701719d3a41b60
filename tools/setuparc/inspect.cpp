// setuparc list and test: read a whole archive, write nothing.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "backup/archive_scan.h"
#include "backup/cp1254.h"
#include "backup/dos_date.h"
#include "backup/exceptions.h"
#include "backup/file_system.h"
#include "commands.h"
#include "console.h"
#include "tools/cli/shown_name.h"

namespace setuparc {
namespace {

// Implements the two read-only commands on one shared path: ArchiveOperand parses the command line
// and checks that the archive exists, then Scan reads all of it into a summary. RunList prints the
// summary's entries, while RunTest adds them up into a single line. They differ on a damaged
// archive: RunTest catches the engine's exception and puts the archive's name before the message,
// whereas RunList lets it pass to the caller.
constexpr const char* kListIntro =
    "Prints one line per file of ARCHIVE, over all its volumes: the file's date\n"
    "and time (local time, as stored), its size in bytes and its stored name.\n"
    "\n"
    "Control characters in names (U+0000-U+001F and U+007F-U+009F) are shown as\n"
    "<HH>, their code in hex, and '<' itself as <3C>; everything else, backslashes\n"
    "included, is shown as stored.\n";

constexpr const char* kTestIntro =
    "Reads the whole of ARCHIVE and its volumes and inflates every block,\n"
    "writing nothing. Exit status 0 only when the archive is whole and sound.\n";

std::string FormatDate(std::int32_t packed) {
  const std::optional<backup::TDateTimeFields> f = backup::UnpackDateTime(packed);
  // The zeros fill the same 19 characters as a real date such as 2024-03-05 07:08:10, so the
  // list's columns stay aligned.
  if (!f) return "0000-00-00 00:00:00";  // not a valid date
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", f->Year, f->Month, f->Day,
                f->Hour, f->Minute, f->Second);
  return text;
}

// The one operand both commands take, or the exit code to return.
int ArchiveOperand(const std::vector<std::string>& args, const char* name, const char* intro,
                   std::string& archive) {
  const cli::TCommand command{kProgram, name, "ARCHIVE", intro};
  std::vector<std::string> operands;
  if (const std::optional<int> done = cli::Parse(command, args, operands)) return *done;
  archive = operands[0];
  if (!backup::FileExists(archive)) {
    PrintError("archive not found: " + archive);
    return kExitFailed;
  }
  // Stands for "go on". Callers must test for >= 0, since Parse can also end a command with exit
  // code 0.
  return -1;
}

backup::TArchiveSummary Scan(const std::string& archive) {
  TProgressBar bar;
  // Every core inflates: the summary is the same whatever the number.
  const auto show = [&bar, &archive](std::int64_t done, std::int32_t total) {
    // Multiplied in 64 bits: 1500000000 of 2000000000 bytes passes through 150000000000 and gives
    // 75. A total of 0 counts as complete, which also avoids dividing by zero.
    const std::int64_t percent = total > 0 ? done * 100 / total : 100;
    // Clamped before narrowing to int, so a done beyond total, say 300 of 200, shows 100 and not
    // 150.
    bar.Show(static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100)), archive);
  };
  return backup::ScanArchive(archive, show, 0);
}

}  // namespace

int RunList(const std::vector<std::string>& args) {
  std::string archive;
  const int early = ArchiveOperand(args, "list", kListIntro, archive);
  if (early >= 0) return early;
  // The scan ends before the first line is printed, so an archive that fails in its last volume
  // yields no partial list.
  const backup::TArchiveSummary summary = Scan(archive);
  for (const backup::TArchiveEntry& entry : summary.Entries) {
    // RunTest skips the same entries, so its file count equals the number of lines printed here.
    if (entry.IsFileList) continue;
    // The name is turned into UTF-8 before ShownName escapes it. Sizes are right-aligned to 12
    // places; a longer one widens its line and is not cut.
    std::printf("%s %12lld  %s\n", FormatDate(entry.FileDate).c_str(),
                static_cast<long long>(entry.Size),
                cli::ShownName(backup::Cp1254ToUtf8(entry.StoredName)).c_str());
  }
  return kExitOk;
}

int RunTest(const std::vector<std::string>& args) {
  std::string archive;
  const int early = ArchiveOperand(args, "test", kTestIntro, archive);
  if (early >= 0) return early;
  // Only backup::Exception is handled here; anything else, such as running out of memory, goes on
  // to main.
  try {
    const backup::TArchiveSummary summary = Scan(archive);
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    for (const backup::TArchiveEntry& entry : summary.Entries) {
      if (entry.IsFileList) continue;
      ++files;
      bytes += entry.Size;
    }
    std::printf("%s: OK, %lld files, %lld bytes, %d volume(s)\n", archive.c_str(),
                static_cast<long long>(files), static_cast<long long>(bytes), summary.Volumes);
    return kExitOk;
  } catch (const backup::Exception& e) {
    PrintError(archive + ": " + e.what());
    return kExitFailed;
  }
}

}  // namespace setuparc
