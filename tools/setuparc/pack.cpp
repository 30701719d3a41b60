// setuparc pack: files and folders into an archive the setup program reads.
#include <algorithm>
#include <filesystem>
#include <optional>

#include "backup/backup.h"
#include "backup/file_system.h"
#include "commands.h"
#include "console.h"

namespace setuparc {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIntro =
    "Packs the files given, and every file below the folders given, into ARCHIVE.\n";

constexpr const char* kOutro =
    "Without --follow-links no link is followed: a link given as PATH or found\n"
    "below one is an error. A FIFO, socket or device is an error either way, and\n"
    "so is a file whose size changes while it is packed; no archive is left then.\n"
    "\n"
    "Stored names keep a drive prefix: on Windows each file's full path; elsewhere\n"
    "C:\\ followed by the path below the parent of the PATH given, so packing\n"
    "/home/me/demo stores C:\\demo\\... . Names must have a Windows-1254 form.\n";

std::string StoredName(const fs::path& file, const fs::path& base) {
#ifdef _WIN32
  (void)base;
  return Utf8Path(fs::path(file).make_preferred());
#else
  std::string rel = Utf8Path(file.lexically_relative(base));
  std::replace(rel.begin(), rel.end(), '/', '\\');
  return "C:\\" + rel;
#endif
}

// Whether a file of that name could be the archive or one of its volumes,
// wherever it lies.
bool MayBeOutputVolume(const fs::path& name, const fs::path& archive) {
  if (name == archive.filename()) return true;
  const std::string ext = Utf8Path(name.extension());
  return name.stem() == archive.stem() && ext.size() == 4 &&
         std::all_of(ext.begin() + 1, ext.end(), ::isdigit);
}

// The archive and its volumes must not pack themselves when they lie in a
// folder being packed.
bool IsOutputVolume(const fs::path& file, const fs::path& archive) {
  return file == archive || (file.parent_path() == archive.parent_path() &&
                             MayBeOutputVolume(file.filename(), archive));
}

std::string Quoted(const fs::path& path) { return "\"" + Utf8Path(path) + "\""; }

// Collects the files below the PATHs given. Without follow_links nothing is
// followed: a link is an error, so a link planted in a folder being packed
// (to a secret file, or to a folder elsewhere) cannot put anything in the
// archive. FIFOs, sockets and devices are errors either way: reading one
// would hang or never end.
class TFileCollector {
 public:
  TFileCollector(const fs::path& archive, bool follow_links,
                 std::vector<backup::TBackupItem>& items)
      : archive_(archive), follow_links_(follow_links), items_(items) {}

  void AddPath(const std::string& arg) {
    fs::path path = fs::absolute(fs::u8path(arg)).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    const backup::TPathInfo info = backup::QueryPath(Utf8Path(path), follow_links_);
    if (info.Kind == backup::TPathKind::Missing) {
      throw backup::EBackupFile("not a file or folder: " + arg);
    }
    Add(path, info, path.parent_path());
  }

 private:
  void Add(const fs::path& path, const backup::TPathInfo& info, const fs::path& base) {
    switch (info.Kind) {
      case backup::TPathKind::File:
        if (!IsOutput(path)) {
          items_.push_back({Utf8Path(path), StoredName(path, base)});
        }
        return;
      case backup::TPathKind::Folder:
        AddFolder(path, info, base);
        return;
      case backup::TPathKind::Link:
        throw backup::EBackupFile(Quoted(path) +
                                  " is a link; links are followed only with --follow-links");
      case backup::TPathKind::Other:
        throw backup::EBackupFile(Quoted(path) +
                                  " is not a file or folder (a FIFO, socket or device)");
      case backup::TPathKind::Missing:
        break;
    }
    // Found in its folder a moment ago: a link to nothing, or removed since.
    const bool link = backup::QueryPath(Utf8Path(path), false).Kind == backup::TPathKind::Link;
    throw backup::EBackupFile(Quoted(path) + (link ? " is a link that leads nowhere" : " is gone"));
  }

  // Resolving a path costs a system call for each folder on its way. A file
  // that is not a link itself keeps its name when resolved, so without links
  // followed only a file named like the archive is resolved.
  bool IsOutput(const fs::path& file) const {
    if (!follow_links_ && !MayBeOutputVolume(file.filename(), archive_)) return false;
    return IsOutputVolume(fs::weakly_canonical(file), archive_);
  }

  void AddFolder(const fs::path& folder, const backup::TPathInfo& info, const fs::path& base) {
    // Followed links (or a folder mounted below itself) can lead back into a
    // folder being walked.
    for (const Visit& visit : walk_) {
      if (visit.Info.Volume == info.Volume && visit.Info.Index == info.Index) {
        throw backup::EBackupFile(Quoted(folder) + " leads back to " + Quoted(visit.Path) +
                                  ": the links make a loop");
      }
    }
    walk_.push_back({folder, info});
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
      const fs::path& path = entries->path();
      Add(path, backup::QueryPath(Utf8Path(path), follow_links_), base);
    }
    if (error) {
      throw backup::EBackupFile("Cannot read the folder " + Quoted(folder) + ". " +
                                error.message());
    }
    walk_.pop_back();
  }

  struct Visit {
    fs::path Path;
    backup::TPathInfo Info;
  };

  const fs::path& archive_;
  bool follow_links_;
  std::vector<backup::TBackupItem>& items_;
  // The folders from the PATH down to the one being read.
  std::vector<Visit> walk_;
};

}  // namespace

int RunPack(const std::vector<std::string>& args) {
  std::string title;
  backup::TCompressionLevel level = backup::clDefault;
  std::int32_t volume_size = 0;
  int first_volume = 2;
  unsigned threads = 0;
  bool follow_links = false;
  const cli::TCommand command{
      kProgram,
      "pack",
      "ARCHIVE PATH...",
      kIntro,
      {cli::Text("--title", "T", title, "the archive's title (Windows-1254 text)"),
       LevelOption(level, "none, fastest, default (the default) or max"),
       VolumeSizeOption(volume_size,
                        "largest size of one volume; further volumes are named by extension: "
                        "setup.0, setup.002, setup.003, ... (0, the default: one volume)"),
       cli::NumberOption("--first-volume", "N", first_volume, 2, 999, "",
                         "the number of the first continuation volume, 2 (the default) to "
                         "999: with 101, setup.1 goes on in setup.101, so it shares no volume "
                         "name with a setup.0 beside it; an archive that needs numbers past "
                         "999 is not written"),
       ThreadsOption(threads,
                     "threads that read and compress: 0, the default, is one per core; 1 does "
                     "all the work on one thread; at most 256. The archive is the same, byte "
                     "for byte, whatever N."),
       cli::Flag("--follow-links", follow_links,
                 "pack what symbolic links (and on Windows junctions) lead to, under the "
                 "link's name; a link back into a folder it lies in is an error")},
      kOutro};
  std::vector<std::string> operands;
  if (const std::optional<int> done = cli::Parse(command, args, operands)) return *done;

  const std::string& archive_name = operands[0];
  const fs::path archive = fs::weakly_canonical(fs::absolute(fs::u8path(archive_name)));
  std::vector<backup::TBackupItem> items;
  TFileCollector collector(archive, follow_links, items);
  for (std::size_t i = 1; i < operands.size(); ++i) collector.AddPath(operands[i]);
  std::sort(items.begin(), items.end(),
            [](const backup::TBackupItem& a, const backup::TBackupItem& b) {
              return a.StoredName < b.StoredName;
            });

  TConsoleUi ui;
  backup::TBackupFile writer(ui);
  writer.SetBackupTitle(title);
  writer.SetCompressionLevel(level);
  writer.SetMaxSize(volume_size);
  writer.SetVolumeNumbers(first_volume, 999);
  writer.SetThreads(threads);
  // A file swapped for a link after the walk is not read through it either.
  writer.SetFollowSourceLinks(follow_links);
  TProgressBar bar;
  writer.OnProgress = [&bar](backup::TBackupFile&, const std::string& name,
                             backup::TPercentage percent, bool&) { bar.Show(percent, name); };
  writer.Backup(items, archive_name);
  return kExitOk;
}

}  // namespace setuparc
