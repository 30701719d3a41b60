// libFuzzer target: any bytes as the first volume of an archive, restored
// with and without folders and scanned. A crash, a sanitizer report, an
// exception other than backup::Exception or anything written outside the
// destination folder is a finding.
//
// Per input it does only what the checks need: one component restores every
// input, the destination is removed only when a restore made it (most inputs
// write nothing), and the folder around it is read once.
#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "backup/archive_scan.h"
#include "backup/backup.h"

namespace {

namespace fs = std::filesystem;

class SilentUi : public backup::TBackupUi {
 public:
  void ProcessMessages() override {}
  void ShowError(const std::string&) override {}
  bool AskVolume(const std::string&) override { return false; }
};

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// One folder per fuzzing process, so parallel jobs do not meet.
class Workspace {
 public:
  Workspace()
      : root_(fs::temp_directory_path() / ("zemrid-fuzz-" + std::to_string(getpid()))),
        archive_(root_ / "in.0"),
        dest_(root_ / "out") {
    fs::remove_all(root_);
    fs::create_directories(root_);
    // Held open: each check is then a rewind and a read, not an open.
    root_dir_.reset(opendir(root_.c_str()));
    if (!root_dir_) {
      std::perror(root_.c_str());
      std::abort();
    }
  }
  ~Workspace() {
    root_dir_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  const fs::path& Archive() const { return archive_; }
  const fs::path& Dest() const { return dest_; }

  void WriteArchive(const std::uint8_t* data, std::size_t size) const {
    std::ofstream out(archive_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  // Restore makes the destination only when it writes a file: one lookup
  // tells whether there is anything to remove.
  void ClearDest() const {
    std::error_code ec;
    if (fs::symlink_status(dest_, ec).type() != fs::file_type::not_found) fs::remove_all(dest_);
  }

  // Only the input and the destination folder may exist beside each other.
  // Nothing here removes what lands beside them, so one look after both
  // restores sees what either wrote.
  void CheckNothingOutsideDest() const {
    rewinddir(root_dir_.get());
    while (const dirent* entry = readdir(root_dir_.get())) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
          name != archive_.filename() && name != dest_.filename()) {
        std::fprintf(stderr, "written outside the destination: %s\n", (root_ / name).c_str());
        std::abort();
      }
    }
  }

 private:
  fs::path root_;
  fs::path archive_;
  fs::path dest_;
  std::unique_ptr<DIR, DirCloser> root_dir_;
};

// One component restores every input, as the setup program restores its
// archives one after another: each Restore starts its run afresh, and a new
// component per input would cost a large buffer each time.
struct Restorer {
  Restorer() : archive(ui) {
    // Continuation volumes are never there: the input is one file.
    archive.OnNeedDisk = [](backup::TBackupFile&, std::uint16_t, bool& go_on) { go_on = false; };
  }

  SilentUi ui;
  backup::TBackupFile archive;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Workspace workspace;
  static Restorer restorer;
  backup::TBackupFile& archive = restorer.archive;
  workspace.WriteArchive(data, size);
  for (const bool full_path : {true, false}) {
    archive.SetRestoreFullPath(full_path);
    try {
      archive.Restore(workspace.Archive().string(), workspace.Dest().string());
    } catch (const backup::Exception&) {
    }
    workspace.ClearDest();
  }
  workspace.CheckNothingOutsideDest();
  try {
    backup::ScanArchive(workspace.Archive().string());
  } catch (const backup::Exception&) {
  }
  return 0;
}
