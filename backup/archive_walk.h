// One walk over a whole archive with its records and blocks read ahead of
// the caller, and compressed blocks inflated on a pool's workers.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "backup/archive_reader.h"

namespace backup {

class TWorkerPool;
class TClaimedJob;
struct TAheadItem;

// One walk over a whole archive: its header, its entries and their data,
// and the chain of volumes. With a pool, records and blocks are read ahead
// (within the volume being read, across file boundaries) and compressed
// blocks are inflated on the workers in runs of many blocks, so a worker
// wakes once per run, not once per block; the caller inflates runs too while
// it would wait. Memory stays bounded whatever the archive's size. Whatever
// reading throws is thrown when the caller reaches that place, so results and
// failures are those of a walk without a pool.
class TArchiveWalk : public TFileData {
 public:
  using TStep = TArchiveStep;

  // Opens the first volume and reads its header (EBackupFile "Cannot read
  // archive" on any failure); volumes are opened as TArchiveReader opens
  // them. codec and pool (none: read as asked, on the calling thread) must
  // outlive the walk.
  TArchiveWalk(const std::string& first_volume, const TBlockCodec& codec, TWorkerPool* pool,
               TVolumeOpener open_volume = OpenVolumeFile);
  // Waits for work still running on the pool.
  ~TArchiveWalk() override;
  TArchiveWalk(const TArchiveWalk&) = delete;
  TArchiveWalk& operator=(const TArchiveWalk&) = delete;

  const TArchiveHeader& Header() const { return reader_.Header(); }
  const std::string& CurrentVolume() const { return reader_.CurrentVolume(); }

  // As TArchiveReader::Next.
  TStep Next(TEntryRecord& record, const TNextVolumeEvent& next_volume);

  void StartData() override;
  bool NextBlock(TBlock& block, bool content) override;

 private:
  // Makes the item the caller reaches next current_, read ahead as far as
  // the bounds allow.
  void TakeAhead();
  void ReadAhead();
  bool MayReadAhead() const;
  void ReadAheadItem(TAheadItem& item);
  // Hands the blocks read ahead to the workers in runs of batch_blocks_;
  // with all, the last shorter run too.
  void DispatchPending(bool all);
  // While a worker inflates the run the caller needs, the caller inflates
  // the next runs no one has begun instead of waiting.
  void HelpWhileRunning(TClaimedJob& run);
  std::unique_ptr<TAheadItem> NewItem();
  std::unique_ptr<TBlockBuffers> NewBuffers();
  void Recycle(std::unique_ptr<TAheadItem> item);

  // Where the stream of items stands: what the next bytes are.
  enum class TPlace { Record, Signature, Block, Stopped };

  TArchiveReader reader_;
  TWorkerPool* pool_;

  // Read ahead (with a pool only).
  TPlace place_ = TPlace::Record;
  std::deque<std::unique_ptr<TAheadItem>> ahead_;
  std::unique_ptr<TAheadItem> current_;
  std::vector<std::unique_ptr<TAheadItem>> spare_;
  std::vector<std::unique_ptr<TBlockBuffers>> spare_buffers_;
  // Runs given to the workers, in order, from the current block's on.
  std::deque<std::shared_ptr<TClaimedJob>> runs_;
  std::deque<TAheadItem*> pending_;  // compressed blocks read ahead, not yet given to a worker
  std::size_t blocks_ahead_ = 0;
  std::size_t name_bytes_ahead_ = 0;
  std::size_t batch_blocks_ = 0;
  std::size_t window_blocks_ = 0;
};

}  // namespace backup
