// setuparc extract: the archive engine's own restore, as the setup program
// runs it, with the choices a publisher needs for checking archives.
#include <iostream>
#include <optional>

#include "backup/archive_format.h"
#include "backup/backup.h"
#include "backup/file_system.h"
#include "commands.h"
#include "console.h"

namespace setuparc {
namespace {

// Restores an archive into a folder by setting up the engine's backup::TBackupFile and letting its
// Restore do the work. RunExtract parses the options into locals, hands them to the engine and
// attaches three callbacks. TVolumeFinder answers requests for further volumes, one lambda draws
// progress and another prints errors. Finder, lambdas and RunExtract share one progress bar, which
// is ended before other text is printed. After a failed Restore, the finder's Missing() and the
// flag reported decide which closing message, if any, is still due.
constexpr const char* kIntro =
    "Restores the files of ARCHIVE (its first volume; further volumes are read\n"
    "from beside it: setup.0, setup.002, setup.003, ...) into the folder DESTDIR.\n";

constexpr const char* kOutro =
    "Nothing is written through a link: when the place of a file below DESTDIR,\n"
    "or a folder on its way there, is a symbolic link or junction, or is not a\n"
    "plain file (a device, a FIFO), the extraction stops there with \"Cannot read\n"
    "file\"; so it does for a stored name that is unsafe on Windows: a \"..\" folder,\n"
    "a part that ends in a dot or a space, or a device name such as CON, NUL,\n"
    "CONIN$, COM1 or LPT1, with any extension (\"nul.txt\"). DESTDIR itself may\n"
    "be a link.\n"
    "Nothing is written into a file that is already there: it is removed and a\n"
    "new file made (a hard link to a file elsewhere keeps that file as it was).\n"
    "New files get mode 0644 and new folders 0755, less the umask; a replaced\n"
    "file's mode is kept without setuid, setgid, sticky and write for group and\n"
    "others. With no-overwrite, a file that appears while the archive is read is\n"
    "skipped, never written into.\n"
    "\n"
    "When a volume is missing, setuparc asks for it on a terminal and stops\n"
    "otherwise. Exit status: 0 when the whole archive was restored, 1 when not,\n"
    "2 for a usage error (an empty DESTDIR is one).\n";

// Finds the next volume itself: present, it goes on without asking; missing,
// it asks on a terminal and gives up otherwise, remembering the name.
class TVolumeFinder {
 public:
  TVolumeFinder(const std::string& archive, TProgressBar& bar) : archive_(archive), bar_(bar) {}

  // Called by the engine when it needs volume disk_id; for setup.0 and 2 the name sought is
  // setup.002. The answer goes back through go_on, and missing_ is set only where go_on becomes
  // false, so a volume supplied after a prompt leaves no trace.
  void operator()(backup::TBackupFile&, std::uint16_t disk_id, bool& go_on) {
    const std::string next = backup::NextVolumeName(archive_, backup::FormatVolumeDigits(disk_id));
    go_on = true;
    if (backup::FileExists(next)) return;
    // Without a terminal nobody can answer, so a script or pipe gets a failure at once instead of
    // waiting for input.
    if (!StdinIsTerminal()) {
      missing_ = next;
      go_on = false;
      return;
    }
    // The bar ends first so that the question does not run into it.
    bar_.Done();
    std::cerr << backup::VolumePromptText(disk_id) << "\n"
              << "(" << next << " is not there yet.) Press Enter to look again, or type c "
              << "and Enter to cancel: " << std::flush;
    std::string answer;
    // A failed read counts as cancelling, so the end of input cannot cause endless asking.
    // Otherwise only a bare c or C cancels. Enter does not check for the file here; it just tells
    // the engine to go on.
    go_on = ReadLine(answer) && answer != "c" && answer != "C";
    if (!go_on) missing_ = next;
  }

  // Empty unless the operator gave up on a volume; RunExtract reads it after Restore has returned.
  const std::string& Missing() const { return missing_; }

 private:
  std::string archive_;
  // A reference, so the bar must live as long as the finder is in use.
  TProgressBar& bar_;
  std::string missing_;
};

}  // namespace

int RunExtract(const std::vector<std::string>& args) {
  // The options below write into these locals, so their initial values are the defaults, and the
  // engine's setters can be called only after Parse. A max_size of 0 means no limit; the option
  // itself starts at 1.
  bool full_path = false;
  backup::TRestoreMode mode = backup::rmAll;
  unsigned threads = 0;
  std::int64_t max_size = 0;
  const cli::TCommand command{
      kProgram,
      "extract",
      "ARCHIVE DESTDIR",
      kIntro,
      {cli::Flag("--full-path", full_path,
                 "keep the stored folders below DESTDIR (without it every file lands directly "
                 "in DESTDIR)"),
       cli::ChoiceOption<backup::TRestoreMode>(
           "--mode", "MODE", mode,
           {{"all", backup::rmAll},
            {"no-overwrite", backup::rmNoOverwrite},
            {"newer", backup::rmNewer},
            {"existing", backup::rmExisting},
            {"existing-newer", backup::rmExistingNewer}},
           "which files to write:\n"
           "  all             every file (the default)\n"
           "  no-overwrite    only files that do not exist yet\n"
           "  newer           missing files, and files older than the archived ones\n"
           "  existing        only files that exist already\n"
           "  existing-newer  existing files older than the archived ones"),
       ThreadsOption(threads,
                     "threads that inflate blocks ahead: 0, the default, is one per core; 1 does "
                     "all the work on one thread; at most 256. Files, dates, messages and where "
                     "a damaged archive stops are the same whatever N."),
       // Below 2^62, so adding a block's size to what was written cannot overflow.
       cli::NumberOption("--max-size", "BYTES", max_size, 1, std::uint64_t{1} << 62,
                         "a number of bytes from 1 to 2^62",
                         "stop with an error before the files written would hold more than "
                         "BYTES in all (what was written stays). For archives from elsewhere: "
                         "a block of about 40 bytes can inflate to 16 KB, so an archive can "
                         "write about 400 times its own size. Without it there is no limit.")},
      kOutro};
  std::vector<std::string> operands;
  // A value from Parse ends the command with that exit code. Without one, both operands are taken
  // to be present, as they are indexed with no check of their number.
  if (const std::optional<int> done = cli::Parse(command, args, operands)) return *done;
  // The engine would restore to the stored paths themselves, drive prefix and all.
  if (operands[1].empty()) return cli::UsageError(command, "DESTDIR must not be empty");
  const std::string& archive_name = operands[0];
  // A missing first volume is reported here, before the engine starts, with the exit code for
  // failure and not the one for usage errors.
  if (!backup::FileExists(archive_name)) {
    PrintError("archive not found: " + archive_name);
    return kExitFailed;
  }

  TConsoleUi ui;
  backup::TBackupFile archive(ui);
  archive.SetRestoreFullPath(full_path);
  archive.SetRestoreMode(mode);
  archive.SetThreads(threads);
  archive.SetRestoreLimit(max_size);
  TProgressBar bar;
  TVolumeFinder finder(archive_name, bar);
  // Passed by reference because Missing() is read from this very object later; a copy kept by the
  // engine would record the name where RunExtract never sees it.
  archive.OnNeedDisk = std::ref(finder);
  // The bool is left untouched, so progress reports never change the course of the restore.
  archive.OnProgress = [&bar](backup::TBackupFile&, const std::string& name,
                              backup::TPercentage percent, bool&) { bar.Show(percent, name); };
  bool reported = false;
  // Reaching the limit arrives through the same callback as other errors, so the sender is asked
  // which it was; the limit's message then names the option and its value.
  archive.OnError = [&bar, &reported, max_size](backup::TBackupFile& sender, std::int32_t,
                                                const std::string& text) {
    bar.Done();
    if (sender.RestoreLimitReached()) {
      PrintError("stopped: the files would hold more than --max-size " + std::to_string(max_size) +
                 " bytes");
    } else {
      PrintError(text);
    }
    reported = true;
  };

  const bool ok = archive.Restore(archive_name, operands[1]);
  // Ends the bar on success too; after an error or a prompt this is a further call of Done.
  bar.Done();
  if (ok) return kExitOk;
  // A volume given up on is named even if OnError has already printed something. The general
  // message comes last, for a restore that stopped with neither a missing volume nor a reported
  // error, so a failure always leaves some explanation.
  if (!finder.Missing().empty()) {
    PrintError("volume not found: " + finder.Missing());
  } else if (!reported) {
    PrintError("extraction cancelled");
  }
  return kExitFailed;
}

}  // namespace setuparc
