/*
 * Reads an archive to its end and adds up what it holds, writing nothing. Each entry step appends
 * to the summary, and ReadData then inflates that entry's blocks and counts their bytes. A
 * continued step appends nothing, so data from a further volume is added to the entry it belongs
 * to.
 */
#include "backup/archive_scan.h"

#include <memory>

#include "backup/archive_walk.h"
#include "backup/cp1254.h"
#include "backup/exceptions.h"
#include "backup/worker_pool.h"

namespace backup {
namespace {

class TArchiveScanner {
 public:
  // With threads at 4 the pool has 3 workers; with 1 there is no pool and the walk runs on this
  // thread alone.
  TArchiveScanner(const std::string& archive_name, const TScanProgress& on_block, unsigned threads,
                  const TVolumeOpener& open_volume)
      : on_block_(on_block),
        // This thread inflates too, as in a restore.
        pool_(threads > 1 ? std::make_unique<TWorkerPool>(threads - 1) : nullptr),
        walk_(archive_name, DefaultCodec(), pool_.get(), open_volume) {}

  TArchiveSummary Scan() {
    summary_.VolumeNames.push_back(walk_.CurrentVolume());
    summary_.Title = walk_.Header().Title;
    summary_.TotalSize = walk_.Header().TotalSize;
    // Called before the volume is opened, so its name is listed even when opening it then throws.
    const TNextVolumeEvent next_volume = [this](const std::string& volume, std::uint16_t) {
      summary_.VolumeNames.push_back(volume);
      ++summary_.Volumes;
      return true;
    };
    for (;;) {
      TEntryRecord record;
      const TArchiveWalk::TStep step = walk_.Next(record, next_volume);
      if (step == TArchiveWalk::TStep::End) break;
      if (step == TArchiveWalk::TStep::Entry) {
        TArchiveEntry entry;
        entry.StoredName = std::move(record.Name);
        entry.IsFileList = record.Kind == TEntryKind::FileList;
        entry.FileDate = record.FileDate;
        summary_.Entries.push_back(std::move(entry));
      }
      ReadData();
    }
    return summary_;
  }

 private:
  void ReadData() {
    // Needs at least one entry, which holds because the reader refuses a marker that comes before
    // any. The reference stays valid since nothing is appended while data is read.
    TArchiveEntry& entry = summary_.Entries.back();
    try {
      walk_.StartData();
      TBlock block;
      while (walk_.NextBlock(block, true)) {
        if (block.Status != TInflateStatus::Complete) throw EBackupFile(kCompressionError);
        const auto n = static_cast<std::int64_t>(block.Size);
        entry.Size += n;
        // Runs on across entries, the file list included, while entry.Size covers one entry.
        read_ += n;
        if (on_block_) on_block_(read_, summary_.TotalSize);
      }
    } catch (const EBackupFile& e) {
      // Only format and compression errors gain the entry's name; others pass through unchanged.
      throw EBackupFile(std::string(e.what()) + ": " + Cp1254ToUtf8(entry.StoredName));
    }
  }

  const TScanProgress& on_block_;
  std::unique_ptr<TWorkerPool> pool_;
  TArchiveWalk walk_;  // after the pool: it waits for the pool's work
  TArchiveSummary summary_;
  std::int64_t read_ = 0;
};

}  // namespace

TArchiveSummary ScanArchive(const std::string& archive_name, const TScanProgress& on_block,
                            unsigned threads, const TVolumeOpener& open_volume) {
  // The scanner keeps on_block by reference, which is enough because it lives only within this
  // statement.
  return TArchiveScanner(archive_name, on_block, ResolveThreads(threads), open_volume).Scan();
}

}  // namespace backup
