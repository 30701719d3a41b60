// libFuzzer target: any bytes as the first volume of an archive, restored
// with and without folders and scanned. A crash, a sanitizer report, an
// exception other than backup::Exception or anything written outside the
// destination folder is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive_scan.h"
#include "backup.h"

namespace {

namespace fs = std::filesystem;

class SilentUi : public backup::TBackupUi {
 public:
  void ProcessMessages() override {}
  void ShowError(const std::string&) override {}
  bool AskVolume(const std::string&) override { return false; }
};

// One folder per fuzzing process, so parallel jobs do not meet.
struct Workspace {
  Workspace()
      : root(fs::temp_directory_path() / ("zemrid-fuzz-" + std::to_string(getpid()))),
        archive(root / "in.0"),
        dest(root / "out") {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }

  // Only the input and the destination folder may exist beside each other.
  void CheckNothingOutsideDest() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
      if (entry.path() != archive && entry.path() != dest) {
        std::fprintf(stderr, "written outside the destination: %s\n", entry.path().c_str());
        std::abort();
      }
    }
  }

  fs::path root;
  fs::path archive;
  fs::path dest;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Workspace workspace;
  {
    std::ofstream out(workspace.archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (const bool full_path : {true, false}) {
    SilentUi ui;
    backup::TBackupFile archive(ui);
    archive.SetRestoreFullPath(full_path);
    // Continuation volumes are never there: the input is one file.
    archive.OnNeedDisk = [](backup::TBackupFile&, std::uint16_t, bool& go_on) { go_on = false; };
    try {
      archive.Restore(workspace.archive.string(), workspace.dest.string());
    } catch (const backup::Exception&) {
    }
    workspace.CheckNothingOutsideDest();
    fs::remove_all(workspace.dest);
  }
  try {
    backup::ScanArchive(workspace.archive.string());
  } catch (const backup::Exception&) {
  }
  return 0;
}
