#include "backup/pack_ahead.h"

#include <algorithm>
#include <stdexcept>

#include "backup/archive_format.h"
#include "backup/backup.h"
#include "backup/exceptions.h"
#include "backup/worker_pool.h"

namespace backup {
namespace {

// A file up to this size is read by a worker, in a batch with the small
// files after it up to this many bytes in all: enough content per job that
// waking a worker costs little beside it, few enough blocks that a batch
// stays a small part of the window.
constexpr std::int64_t kBatchBytes = 2 * static_cast<std::int64_t>(kMaxBlockSize);
// Files per batch at most, for runs of empty and tiny files.
constexpr std::size_t kBatchFiles = 64;

EBackupFile ChangedWhilePacked(const std::string& path) {
  return EBackupFile("The file \"" + path + "\" changed while it was packed");
}

std::size_t BlocksOf(std::int64_t size) {
  const auto block = static_cast<std::int64_t>(kMaxBlockSize);
  return static_cast<std::size_t>(std::max<std::int64_t>(1, (size + block - 1) / block));
}

// Reads the next block of source, of which left bytes are still to come,
// into content.
// After the last one, the size measured must be the whole file: the end of
// one that grew would be lost without a word.
void ReadBlock(TFileStream& source, const std::string& path, std::int64_t& left,
               std::vector<std::uint8_t>& content) {
  const std::size_t n = static_cast<std::size_t>(
      std::min<std::int64_t>(left, static_cast<std::int64_t>(kMaxBlockSize)));
  content.resize(n);
  if (source.Read(content.data(), n) != n) throw ChangedWhilePacked(path);
  left -= static_cast<std::int64_t>(n);
  std::uint8_t more = 0;
  if (left == 0 && source.Read(&more, 1) != 0) throw ChangedWhilePacked(path);
}

}  // namespace

std::vector<std::uint8_t> TBlockPacker::operator()(const std::uint8_t* content,
                                                   std::size_t size) const {
  return Level ? Codec.Deflate(content, size, *Level) : std::vector<std::uint8_t>();
}

TPackAhead::TPackAhead(const std::vector<TBackupItem>& items,
                       const std::vector<std::int64_t>& sizes, TFileMode source_mode,
                       const TBlockPacker& packer, TWorkerPool* pool, std::size_t window)
    : items_(items),
      sizes_(sizes),
      source_mode_(source_mode),
      packer_(packer),
      pool_(pool),
      window_(std::max<std::size_t>(window, 1)) {}

TPackAhead::~TPackAhead() {
  // The workers write into these slots.
  auto settle = [](TSlot& slot) {
    if (slot.Batch) slot.Batch->Settle();
    for (TEvent& event : slot.Events) {
      if (event.Packing) event.Packing->Settle();
    }
  };
  for (const std::unique_ptr<TSlot>& slot : ahead_) settle(*slot);
  if (current_) settle(*current_);
}

void TPackAhead::OpenNextFile() {
  const TEvent& event = Take();
  if (!event.OpensFile) throw std::logic_error("TPackAhead: a file's blocks were left unread");
  if (event.Error) std::rethrow_exception(event.Error);
  ReadAhead();
}

TPackedBlock& TPackAhead::NextBlock() {
  TEvent& event = Take();
  if (event.OpensFile) throw std::logic_error("TPackAhead: read past a file's last block");
  if (event.Error) std::rethrow_exception(event.Error);
  TPackedBlock& block = event.Block;
  if (event.Packing) {
    event.Packing->Finish();
  } else if (!event.Deflated) {
    block.Packed = packer_(block.Content.data(), block.Content.size());
  }
  ReadAhead();
  return block;
}

// The next event in file order; the slot it belongs to stays current until
// its last event has been taken and the caller asks again.
TPackAhead::TEvent& TPackAhead::Take() {
  if (!current_ || current_->Taken == current_->Events.size()) {
    if (current_) Recycle(std::move(current_));
    ReadAhead();
    if (ahead_.empty() && !ReadSlot()) {
      throw std::logic_error("TPackAhead: read past the last file");
    }
    current_ = std::move(ahead_.front());
    ahead_.pop_front();
    ahead_weight_ -= current_->Weight;
    // Done here when no worker has begun it. A batch that failed ends with
    // the event that failed.
    if (current_->Batch) current_->Batch->Finish();
  }
  return current_->Events[current_->Taken++];
}

// Only with workers to keep busy: alone, the writer reads each block when it
// needs it, as it always did.
void TPackAhead::ReadAhead() {
  if (pool_ == nullptr) return;
  while (ahead_weight_ < window_ && ReadSlot()) {
  }
}

// Appends the next slot to ahead_; false when there is none. Nothing is read
// after a failure on the calling thread, which ends the run when it is met;
// a worker's batch stops at its own failure. A slot is in ahead_ before a
// worker is given it, so the destructor waits for every job.
bool TPackAhead::ReadSlot() {
  if (failed_ || (!source_ && next_file_ == items_.size())) return false;
  if (pool_ != nullptr && !source_ && sizes_[next_file_] <= kBatchBytes) {
    SubmitBatch();
    return true;
  }
  ahead_.push_back(NewSlot());
  ahead_weight_ += ahead_.back()->Weight;
  TEvent& event = ahead_.back()->Events.front();
  ReadEvent(event);
  if (pool_ != nullptr && !event.OpensFile && !event.Error && packer_.Level) {
    TPackedBlock& block = event.Block;
    event.Packing = pool_->SubmitClaimed([packer = packer_, &block] {
      block.Packed = packer(block.Content.data(), block.Content.size());
    });
  }
  return true;
}

// The small files from next_file_ on, opened, read and deflated by a worker
// into the events a plain reader would have made of them.
void TPackAhead::SubmitBatch() {
  const std::size_t first = next_file_;
  std::int64_t bytes = 0;
  std::size_t events = 0;
  std::size_t end = first;
  while (end < items_.size() && end - first < kBatchFiles && sizes_[end] <= kBatchBytes - bytes) {
    bytes += sizes_[end];
    events += 1 + BlocksOf(sizes_[end]);
    ++end;
  }
  next_file_ = end;
  ahead_.push_back(std::make_unique<TSlot>());
  TSlot& slot = *ahead_.back();
  slot.FromWorker = true;
  slot.Weight = BlocksOf(bytes);
  ahead_weight_ += slot.Weight;
  // Reserved whole, so the events never move while the worker fills them.
  slot.Events.reserve(events);
  std::vector<TEvent>* filled = &slot.Events;
  slot.Batch = pool_->SubmitClaimed([this, filled, first, end] {
    for (std::size_t i = first; i < end; ++i) {
      filled->emplace_back().OpensFile = true;
      try {
        TFileStream source(items_[i].SourcePath, source_mode_);
        std::int64_t left = sizes_[i];
        do {
          TEvent& event = filled->emplace_back();
          ReadBlock(source, items_[i].SourcePath, left, event.Block.Content);
          event.Block.Packed = packer_(event.Block.Content.data(), event.Block.Content.size());
          event.Deflated = true;
        } while (left > 0);
      } catch (...) {
        filled->back().Error = std::current_exception();
        return;
      }
    }
  });
}

// The next step of a plain reader: open a file, or read its next block.
void TPackAhead::ReadEvent(TEvent& event) {
  try {
    if (!source_) {
      event.OpensFile = true;
      source_ = std::make_unique<TFileStream>(items_[next_file_].SourcePath, source_mode_);
      left_ = sizes_[next_file_];
      return;
    }
    ReadBlock(*source_, items_[next_file_].SourcePath, left_, event.Block.Content);
    if (left_ == 0) {
      source_.reset();
      ++next_file_;
    }
  } catch (...) {
    event.Error = std::current_exception();
    failed_ = true;
  }
}

std::unique_ptr<TPackAhead::TSlot> TPackAhead::NewSlot() {
  if (spare_.empty()) {
    auto slot = std::make_unique<TSlot>();
    slot->Events.resize(1);
    return slot;
  }
  std::unique_ptr<TSlot> slot = std::move(spare_.back());
  spare_.pop_back();
  return slot;
}

// Slots of one event keep their buffers for the next; a worker's batch is
// let go, so no slot holds more than one block's buffers for long.
void TPackAhead::Recycle(std::unique_ptr<TSlot> slot) {
  if (slot->FromWorker) return;
  TEvent& event = slot->Events.front();
  event.OpensFile = false;
  event.Error = nullptr;
  event.Deflated = false;
  event.Block.Content.clear();
  event.Block.Packed.clear();
  event.Packing.reset();
  slot->Taken = 0;
  spare_.push_back(std::move(slot));
}

}  // namespace backup
