#include "backup/pack_ahead.h"

#include <algorithm>
#include <stdexcept>

#include "backup/archive_format.h"
#include "backup/exceptions.h"
#include "backup/worker_pool.h"

namespace backup {
namespace {

EBackupFile ChangedWhilePacked(const std::string& path) {
  return EBackupFile("The file \"" + path + "\" changed while it was packed");
}

}  // namespace

std::vector<std::uint8_t> TBlockPacker::operator()(const std::uint8_t* content,
                                                   std::size_t size) const {
  return Level ? Codec.Deflate(content, size, *Level) : std::vector<std::uint8_t>();
}

TPackAhead::TPackAhead(const std::vector<std::string>& paths,
                       const std::vector<std::int64_t>& sizes, TFileMode source_mode,
                       const TBlockPacker& packer, TWorkerPool* pool, std::size_t window)
    : paths_(paths),
      sizes_(sizes),
      source_mode_(source_mode),
      packer_(packer),
      pool_(pool),
      window_(std::max<std::size_t>(window, 1)) {}

TPackAhead::~TPackAhead() {
  // The workers write into these events' blocks.
  for (const std::unique_ptr<TEvent>& event : ahead_) {
    if (event->Packing.valid()) event->Packing.wait();
  }
}

void TPackAhead::OpenNextFile() {
  std::unique_ptr<TEvent> event = Take();
  if (!event->OpensFile) throw std::logic_error("TPackAhead: a file's blocks were left unread");
  if (event->Error) std::rethrow_exception(event->Error);
  Recycle(std::move(event));
  ReadAhead();
}

TPackAhead::TBlock& TPackAhead::NextBlock() {
  if (current_) Recycle(std::move(current_));
  current_ = Take();
  if (current_->OpensFile) throw std::logic_error("TPackAhead: read past a file's last block");
  if (current_->Error) std::rethrow_exception(current_->Error);
  TBlock& block = current_->Block;
  if (current_->Packing.valid()) {
    block.Packed = current_->Packing.get();
  } else {
    block.Packed = packer_(block.Content.data(), block.Content.size());
  }
  ReadAhead();
  return block;
}

std::unique_ptr<TPackAhead::TEvent> TPackAhead::Take() {
  if (ahead_.empty()) {
    std::unique_ptr<TEvent> event = ReadEvent();
    if (!event) throw std::logic_error("TPackAhead: read past the last file");
    ahead_.push_back(std::move(event));
  }
  std::unique_ptr<TEvent> event = std::move(ahead_.front());
  ahead_.pop_front();
  return event;
}

// Only with workers to keep busy: alone, the writer reads each block when it
// needs it, as it always did.
void TPackAhead::ReadAhead() {
  if (pool_ == nullptr) return;
  while (ahead_.size() < window_) {
    std::unique_ptr<TEvent> event = ReadEvent();
    if (!event) return;
    const bool compress = !event->OpensFile && !event->Error && packer_.Level;
    if (compress) {
      const TBlock& block = event->Block;
      event->Packing = pool_->Submit([packer = packer_, &block] {
        return packer(block.Content.data(), block.Content.size());
      });
    }
    ahead_.push_back(std::move(event));
  }
}

// The next step of a plain reader: open a file, or read its next block.
// Nothing is read after a failure, which ends the run when it is met.
std::unique_ptr<TPackAhead::TEvent> TPackAhead::ReadEvent() {
  if (failed_ || (!source_ && next_file_ == paths_.size())) return nullptr;
  std::unique_ptr<TEvent> event = NewEvent();
  const std::string& path = paths_[next_file_];
  try {
    if (!source_) {
      event->OpensFile = true;
      source_ = std::make_unique<TFileStream>(path, source_mode_);
      left_ = sizes_[next_file_];
      return event;
    }
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::int64_t>(left_, static_cast<std::int64_t>(kMaxBlockSize)));
    event->Block.Content.resize(n);
    if (source_->Read(event->Block.Content.data(), n) != n) throw ChangedWhilePacked(path);
    left_ -= static_cast<std::int64_t>(n);
    if (left_ == 0) {
      // The size measured must be the whole file: the end of one that grew
      // would be lost without a word.
      std::uint8_t more = 0;
      if (source_->Read(&more, 1) != 0) throw ChangedWhilePacked(path);
      source_.reset();
      ++next_file_;
    }
  } catch (...) {
    event->Error = std::current_exception();
    failed_ = true;
  }
  return event;
}

std::unique_ptr<TPackAhead::TEvent> TPackAhead::NewEvent() {
  if (spare_.empty()) return std::make_unique<TEvent>();
  std::unique_ptr<TEvent> event = std::move(spare_.back());
  spare_.pop_back();
  return event;
}

void TPackAhead::Recycle(std::unique_ptr<TEvent> event) {
  event->OpensFile = false;
  event->Error = nullptr;
  event->Block.Content.clear();
  event->Block.Packed.clear();
  event->Packing = {};
  spare_.push_back(std::move(event));
}

}  // namespace backup
