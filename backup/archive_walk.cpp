#include "backup/archive_walk.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "backup/archive_format.h"
#include "backup/exceptions.h"
#include "backup/worker_pool.h"

namespace backup {
namespace {

// Blocks read ahead in all, whatever the number of workers: their buffers
// (two of kMaxBlockSize each) stay within 8 MiB.
constexpr std::size_t kMaxBlocksAhead = 256;
// Blocks one worker inflates per wake-up: at most about 1 MB of content.
constexpr std::size_t kMaxBlocksPerBatch = 64;
// Runs in the window for each thread inflating (the workers and the caller):
// one done with its run finds another that no one has begun.
constexpr std::size_t kRunsPerThread = 4;
// Records and markers read ahead: their names within 1 MiB, and at most this
// many items of any kind, so empty files cannot pile up without bound.
constexpr std::size_t kMaxNameBytesAhead = 1 << 20;
constexpr std::size_t kMaxItemsAhead = 4096;

enum class TAheadKind { Record, Signature, Block, DataEnd };

}  // namespace

// One place in the archive read ahead: a record, a data signature, a block
// or a data end record, or the failure met there.
struct TAheadItem {
  TAheadKind kind = TAheadKind::Record;
  std::exception_ptr error;  // thrown when the caller reaches this place
  TEntryRecord record;
  std::int32_t length = 0;
  std::size_t size = 0;
  std::unique_ptr<TBlockBuffers> buffers;  // blocks only
  TInflateResult inflated{TInflateStatus::Complete, 0};
  // The run of blocks that inflates it, once given to the workers.
  std::shared_ptr<TClaimedJob> run;
};

TArchiveWalk::TArchiveWalk(const std::string& first_volume, const TBlockCodec& codec,
                           TWorkerPool* pool, TVolumeOpener open_volume)
    : reader_(first_volume, codec, std::move(open_volume)), pool_(pool) {
  if (pool_ != nullptr) {
    const std::size_t runs = (pool_->Workers() + 1) * kRunsPerThread;
    batch_blocks_ = std::clamp<std::size_t>(kMaxBlocksAhead / runs, 1, kMaxBlocksPerBatch);
    window_blocks_ = batch_blocks_ * runs;
  }
}

TArchiveWalk::~TArchiveWalk() {
  // A worker may still write into the blocks of a run it claimed; a run no
  // one claimed is claimed here, so its job finds nothing to do.
  for (std::unique_ptr<TAheadItem>& item : ahead_) {
    if (item->run) item->run->Settle();
  }
  if (current_ && current_->run) current_->run->Settle();
}

TArchiveWalk::TStep TArchiveWalk::Next(TEntryRecord& record, const TNextVolumeEvent& next_volume) {
  if (pool_ == nullptr) return reader_.Next(record, next_volume);
  TakeAhead();
  TAheadItem& item = *current_;
  if (item.error) std::rethrow_exception(item.error);
  if (item.kind != TAheadKind::Record) throw std::logic_error("walk: data not read to its end");
  name_bytes_ahead_ -= item.record.Name.size();
  record = std::move(item.record);
  const TStep step = reader_.StepAt(record, next_volume);
  // A new volume starts inside the data of the entry it continues.
  if (step == TStep::Continued) place_ = TPlace::Signature;
  return step;
}

void TArchiveWalk::StartData() {
  if (pool_ == nullptr) {
    reader_.StartData();
    return;
  }
  TakeAhead();
  if (current_->error) std::rethrow_exception(current_->error);
  if (current_->kind != TAheadKind::Signature) throw std::logic_error("walk: no data here");
}

bool TArchiveWalk::NextBlock(TBlock& block, bool content) {
  if (pool_ == nullptr) return reader_.NextBlock(block, content);
  TakeAhead();
  TAheadItem& item = *current_;
  if (item.error) std::rethrow_exception(item.error);
  if (item.kind == TAheadKind::DataEnd) return false;
  if (item.kind != TAheadKind::Block) throw std::logic_error("walk: no block here");
  block = TBlock{};
  block.Length = item.length;
  if (!content) return true;
  if (item.length < 0) {
    block.Content = item.buffers->in.get();
    block.Size = item.size;
    return true;
  }
  if (item.run) {
    HelpWhileRunning(*item.run);
    item.run->Finish();
  } else {
    item.inflated =
        InflateBlock(reader_.Codec(), item.buffers->in.get(), item.size, item.buffers->out.get());
  }
  HandInflated(item.inflated, item.buffers->out.get(), block);
  return true;
}

void TArchiveWalk::TakeAhead() {
  if (current_) Recycle(std::move(current_));
  ReadAhead();
  if (ahead_.empty()) throw std::logic_error("walk: read past the archive's end");
  current_ = std::move(ahead_.front());
  ahead_.pop_front();
  // The runs before the current block's are done with, whether its content
  // is wanted or passed over.
  if (current_->run) {
    while (!runs_.empty() && runs_.front() != current_->run) runs_.pop_front();
  }
  // A block is counted once read whole, never with a failure.
  if (current_->kind == TAheadKind::Block && !current_->error) {
    --blocks_ahead_;
    // Reached before a worker was given it: the caller inflates it alone.
    if (!current_->run && !pending_.empty() && pending_.front() == current_.get()) {
      pending_.pop_front();
    }
  }
}

bool TArchiveWalk::MayReadAhead() const {
  if (ahead_.empty()) return true;
  return blocks_ahead_ < window_blocks_ && name_bytes_ahead_ < kMaxNameBytesAhead &&
         ahead_.size() < kMaxItemsAhead;
}

void TArchiveWalk::ReadAhead() {
  while (place_ != TPlace::Stopped && MayReadAhead()) {
    std::unique_ptr<TAheadItem> item = NewItem();
    ReadAheadItem(*item);
    ahead_.push_back(std::move(item));
    // A worker starts on each run as soon as it is read.
    DispatchPending(false);
  }
  // Runs are handed over whole; what is left once nothing more can be read
  // goes as it is.
  DispatchPending(place_ == TPlace::Stopped);
}

void TArchiveWalk::ReadAheadItem(TAheadItem& item) {
  try {
    switch (place_) {
      case TPlace::Record:
        item.kind = TAheadKind::Record;
        item.record = reader_.ReadRecord();
        name_bytes_ahead_ += item.record.Name.size();
        if (item.record.Kind == TEntryKind::End || item.record.Kind == TEntryKind::VolumeMarker) {
          // Nothing after the end is read; after a marker, the caller decides.
          place_ = TPlace::Stopped;
        } else {
          place_ = TPlace::Signature;
        }
        return;
      case TPlace::Signature:
        item.kind = TAheadKind::Signature;
        ReadDataSignature(reader_.Volume());
        place_ = TPlace::Block;
        return;
      case TPlace::Block:
        item.kind = TAheadKind::DataEnd;
        item.length = reader_.Volume().ReadInt32();
        if (item.length == 0) {
          place_ = TPlace::Record;
          return;
        }
        item.size = BlockPayloadSize(item.length);
        item.kind = TAheadKind::Block;
        if (!item.buffers) item.buffers = NewBuffers();
        reader_.Volume().Read(item.buffers->in.get(), item.size);
        ++blocks_ahead_;
        if (item.length > 0) pending_.push_back(&item);
        return;
      case TPlace::Stopped:
        return;
    }
  } catch (...) {
    // Kept for the moment the caller reaches this place, as if read only then.
    item.error = std::current_exception();
    place_ = TPlace::Stopped;
  }
}

void TArchiveWalk::DispatchPending(bool all) {
  while (pending_.size() >= batch_blocks_ || (all && !pending_.empty())) {
    const std::size_t count = std::min(pending_.size(), batch_blocks_);
    std::vector<TAheadItem*> items(pending_.begin(),
                                   pending_.begin() + static_cast<std::ptrdiff_t>(count));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    std::shared_ptr<TClaimedJob> run = pool_->SubmitClaimed([items, &codec = reader_.Codec()] {
      for (TAheadItem* item : items) {
        item->inflated =
            InflateBlock(codec, item->buffers->in.get(), item->size, item->buffers->out.get());
      }
    });
    for (TAheadItem* item : items) item->run = run;
    runs_.push_back(std::move(run));
  }
}

void TArchiveWalk::HelpWhileRunning(TClaimedJob& run) {
  while (run.Running()) {
    const auto helped =
        std::find_if(runs_.begin(), runs_.end(),
                     [](const std::shared_ptr<TClaimedJob>& later) { return later->Help(); });
    if (helped == runs_.end()) return;
  }
}

std::unique_ptr<TAheadItem> TArchiveWalk::NewItem() {
  if (spare_.empty()) return std::make_unique<TAheadItem>();
  std::unique_ptr<TAheadItem> item = std::move(spare_.back());
  spare_.pop_back();
  return item;
}

std::unique_ptr<TBlockBuffers> TArchiveWalk::NewBuffers() {
  if (spare_buffers_.empty()) return std::make_unique<TBlockBuffers>();
  std::unique_ptr<TBlockBuffers> buffers = std::move(spare_buffers_.back());
  spare_buffers_.pop_back();
  return buffers;
}

void TArchiveWalk::Recycle(std::unique_ptr<TAheadItem> item) {
  // A run a worker may still be inflating owns its blocks until it ends.
  if (item->run) item->run->Finish();
  item->run.reset();
  item->error = nullptr;
  item->record = TEntryRecord{};
  if (item->buffers) spare_buffers_.push_back(std::move(item->buffers));
  spare_.push_back(std::move(item));
}

}  // namespace backup
