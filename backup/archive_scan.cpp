#include "backup/archive_scan.h"

#include <memory>

#include "backup/archive_reader.h"
#include "backup/cp1254.h"
#include "backup/exceptions.h"
#include "backup/worker_pool.h"

namespace backup {
namespace {

class TArchiveScanner {
 public:
  TArchiveScanner(const std::string& archive_name, const TScanProgress& on_block, unsigned threads)
      : volumes_(archive_name),
        on_block_(on_block),
        pool_(threads > 1 ? std::make_unique<TWorkerPool>(threads) : nullptr) {}

  TArchiveSummary Scan() {
    TArchiveHeader header;
    volume_ = OpenFirstVolume(volumes_.Current(), header);
    summary_.VolumeNames.push_back(volumes_.Current());
    summary_.Title = header.Title;
    summary_.TotalSize = header.TotalSize;
    for (;;) {
      TEntryRecord record = ReadEntryRecord(*volume_);
      if (record.Kind == TEntryKind::End) break;
      if (record.Kind == TEntryKind::VolumeMarker) {
        NextVolume(record.Name);
      } else if (record.Kind != TEntryKind::Padding) {
        TArchiveEntry entry;
        entry.StoredName = std::move(record.Name);
        entry.IsFileList = record.Kind == TEntryKind::FileList;
        entry.FileDate = record.FileDate;
        summary_.Entries.push_back(std::move(entry));
        ReadData();
      }
    }
    return summary_;
  }

 private:
  void NextVolume(const std::string& marker) {
    if (summary_.Entries.empty()) throw EBackupFile(kInvalidArchiveType);
    const std::string next = volumes_.Next(marker);
    volume_ = OpenVolume(next);
    volumes_.Enter(next);
    summary_.VolumeNames.push_back(next);
    ++summary_.Volumes;
    ReadData();
  }

  void ReadData() {
    TArchiveEntry& entry = summary_.Entries.back();
    try {
      ReadDataSignature(*volume_);
      TBlockReader blocks(*volume_, true, pool_.get(), buffers_, DefaultCodec());
      TBlock block;
      while (blocks.Next(block)) {
        if (block.Status != TInflateStatus::Complete) throw EBackupFile("Compression error");
        const auto n = static_cast<std::int64_t>(block.Size);
        entry.Size += n;
        read_ += n;
        if (on_block_) on_block_(read_, summary_.TotalSize);
      }
    } catch (const EBackupFile& e) {
      throw EBackupFile(std::string(e.what()) + ": " + Cp1254ToUtf8(entry.StoredName));
    }
  }

  TVolumeChain volumes_;
  const TScanProgress& on_block_;
  TBlockBuffers buffers_;
  std::unique_ptr<TWorkerPool> pool_;
  std::unique_ptr<TArchiveReader> volume_;
  TArchiveSummary summary_;
  std::int64_t read_ = 0;
};

}  // namespace

TArchiveSummary ScanArchive(const std::string& archive_name, const TScanProgress& on_block,
                            unsigned threads) {
  return TArchiveScanner(archive_name, on_block, ResolveThreads(threads)).Scan();
}

}  // namespace backup
