// libFuzzer target: any bytes as one file's data (signature, blocks, end
// record) read by RestoreFileData alone, once written into a memory stream and
// once skipped. A finding is: a crash, a sanitizer report or a leak; an
// exception other than backup::Exception; more than 16384 bytes written per
// block read; or the two readings consuming a different number of source bytes
// when the written one ran to its end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "backup/backup.h"

namespace {

constexpr std::size_t kMaxBlockContent = 16384;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "RestoreFileData: %s\n", what);
    std::abort();
  }
}

// Counts the blocks: the engine lets messages through once per block read.
class BlockCountingUi : public backup::TBackupUi {
 public:
  void ProcessMessages() override { ++blocks; }
  void ShowError(const std::string&) override {}
  bool AskVolume(const std::string&) override { return false; }

  std::size_t blocks = 0;
};

struct Reading {
  bool threw = false;    // a backup::Exception left RestoreFileData
  bool stopped = false;  // writing only: the engine cleared Continue (a compression error)
  std::int64_t consumed = 0;
  std::size_t blocks = 0;
  std::size_t written = 0;
};

Reading Read(const std::uint8_t* data, std::size_t size, bool write) {
  BlockCountingUi ui;
  backup::TBackupFile archive(ui);
  Reading reading;
  // Continue is cleared by the engine itself only; the last call shows it.
  archive.OnProgress = [&reading](backup::TBackupFile&, const std::string&, backup::TPercentage,
                                  bool& go_on) { reading.stopped = !go_on; };
  backup::TMemoryStream source(std::vector<std::uint8_t>(data, data + size));
  backup::TMemoryStream target;
  try {
    archive.RestoreFileData(source, write ? &target : nullptr, write);
  } catch (const backup::Exception&) {
    reading.threw = true;
  }
  reading.consumed = source.Position();
  reading.blocks = ui.blocks;
  reading.written = target.Bytes().size();
  return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Reading written = Read(data, size, true);
  Check(written.written <= written.blocks * kMaxBlockContent,
        "more than 16384 bytes written for one block");
  const Reading skipped = Read(data, size, false);
  if (!written.threw && !written.stopped) {
    Check(!skipped.threw, "skipping failed where writing read to the end");
    Check(skipped.consumed == written.consumed,
          "writing and skipping consumed different amounts of the source");
    Check(skipped.blocks == written.blocks, "writing and skipping read different blocks");
  }
  return 0;
}
