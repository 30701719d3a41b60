#include "backup/archive_reader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "backup/archive_format.h"
#include "backup/exceptions.h"
#include "backup/worker_pool.h"

namespace backup {
namespace {

// Large enough that a volume is read in few calls, small enough to stay far
// below the memory a restore may use.
constexpr std::size_t kReadChunk = 1024 * 1024;

// The first read: one block of the largest size. Each read that fills the
// buffer doubles it, up to kReadChunk.
constexpr std::size_t kFirstChunk = kMaxBlockSize;

}  // namespace

TArchiveReader::TArchiveReader(TStream& stream) : stream_(stream) {}

TArchiveReader::TArchiveReader(std::unique_ptr<TStream> stream)
    : owned_(std::move(stream)), stream_(*owned_) {}

bool TArchiveReader::Refill() {
  // Called with nothing left unread, so a full buffer can make way for a
  // larger one. Not zeroed: only the bytes a read put there are used.
  if (end_ == capacity_ && capacity_ < kReadChunk) {
    capacity_ = capacity_ == 0 ? kFirstChunk : std::min(2 * capacity_, kReadChunk);
    buffer_.reset(new std::uint8_t[capacity_]);
  }
  begin_ = 0;
  end_ = stream_.Read(buffer_.get(), capacity_);
  return end_ != 0;
}

bool TArchiveReader::Holds(std::size_t count) {
  if (count <= Buffered()) return true;
  return static_cast<std::int64_t>(count - Buffered()) <= stream_.Remaining();
}

void TArchiveReader::Read(void* buffer, std::size_t count) {
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  while (count > 0) {
    if (Buffered() == 0 && !Refill()) throw EReadError();
    const std::size_t take = std::min(count, Buffered());
    std::memcpy(bytes, buffer_.get() + begin_, take);
    begin_ += take;
    bytes += take;
    count -= take;
  }
}

std::int32_t TArchiveReader::ReadInt32() {
  unsigned char b[4];
  Read(b, sizeof b);
  const std::uint32_t v = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                          static_cast<std::uint32_t>(b[2]) << 16 |
                          static_cast<std::uint32_t>(b[3]) << 24;
  return static_cast<std::int32_t>(v);
}

std::string TArchiveReader::ReadName(std::int32_t length) {
  if (length < 0 || length > kMaxNameLength) throw EReadError();
  // Reading would fail at the end of the data all the same; checked first so
  // that a damaged length costs no allocation.
  if (!Holds(static_cast<std::size_t>(length))) throw EReadError();
  std::string name(static_cast<std::size_t>(length), '\0');
  Read(name.data(), name.size());
  return name;
}

void TArchiveReader::Skip(std::size_t count) {
  for (;;) {
    const std::size_t take = std::min(count, Buffered());
    begin_ += take;
    count -= take;
    if (count == 0) return;
    if (count >= kReadChunk) {
      // Far ahead: move there instead of reading what is skipped.
      if (!Holds(count)) throw EReadError();
      stream_.Seek(static_cast<std::int64_t>(count), TSeekOrigin::soCurrent);
      return;
    }
    if (!Refill()) throw EReadError();
  }
}

const std::uint8_t* TArchiveReader::Borrow(std::size_t count, std::uint8_t* spare) {
  if (Buffered() >= count) {
    const std::uint8_t* bytes = buffer_.get() + begin_;
    begin_ += count;
    return bytes;
  }
  Read(spare, count);
  return spare;
}

void TArchiveReader::GiveBack() {
  if (Buffered() == 0) return;
  stream_.Seek(-static_cast<std::int64_t>(Buffered()), TSeekOrigin::soCurrent);
  begin_ = end_;
}

std::unique_ptr<TArchiveReader> OpenFirstVolume(const std::string& name, TArchiveHeader& header) {
  try {
    auto reader = std::make_unique<TArchiveReader>(
        std::make_unique<TFileStream>(name, TFileMode::fmOpenReadDenyWrite));
    const std::int32_t title_length = reader->ReadInt32();
    if (title_length < 0) throw EReadError();
    // Nobody reads a title that long; it is passed over, not kept.
    if (title_length <= kMaxNameLength) {
      header.Title = reader->ReadName(title_length);
    } else {
      reader->Skip(static_cast<std::size_t>(title_length));
    }
    header.TotalSize = reader->ReadInt32();
    header.HeaderValue = reader->ReadInt32();
    return reader;
  } catch (const Exception&) {
    throw EBackupFile(kCannotReadArchive);
  }
}

std::unique_ptr<TArchiveReader> OpenVolume(const std::string& name) {
  return std::make_unique<TArchiveReader>(
      std::make_unique<TFileStream>(name, TFileMode::fmOpenReadDenyWrite));
}

TEntryRecord ReadEntryRecord(TArchiveReader& reader) {
  TEntryRecord record;
  const std::int32_t name_length = reader.ReadInt32();
  if (name_length == 0) return record;
  if (name_length < 0) {
    record.Kind = TEntryKind::Padding;
    return record;
  }
  record.Name = reader.ReadName(name_length);
  if (IsVolumeMarker(record.Name)) {
    record.Kind = TEntryKind::VolumeMarker;
    return record;
  }
  record.FileDate = reader.ReadInt32();
  record.Kind = IsFileList(record.Name) ? TEntryKind::FileList : TEntryKind::File;
  return record;
}

void ReadDataSignature(TArchiveReader& reader) {
  char b[4];
  reader.Read(b, sizeof b);
  if (std::string(b, strnlen(b, sizeof b)) != "EC2") throw EBackupFile(kInvalidArchiveType);
}

TInlineBlockBuffers::TInlineBlockBuffers()
    : in(new std::uint8_t[kMaxBlockSize]), out(new std::uint8_t[kMaxBlockSize]) {}

namespace {

// Reads one block where the reader stands: its payload borrowed in place
// when it can be, inflated into buffers.out.
bool ReadBlockInline(TArchiveReader& reader, bool content, const TBlockCodec& codec,
                     TInlineBlockBuffers& buffers, TBlock& block) {
  const std::int32_t length = reader.ReadInt32();
  if (length == 0) return false;
  const std::size_t size = BlockPayloadSize(length);
  block = TBlock{};
  block.Length = length;
  if (!content) {
    reader.Skip(size);
    return true;
  }
  const std::uint8_t* payload = reader.Borrow(size, buffers.in.get());
  if (length < 0) {
    block.Content = payload;
    block.Size = size;
    return true;
  }
  const TInflateResult inflated = codec.Inflate(payload, size, buffers.out.get(), kMaxBlockSize);
  // Content past the buffer is never handed on: the block is not of this format.
  if (inflated.status == TInflateStatus::TooLarge) throw EBackupFile(kInvalidArchiveType);
  block.Content = buffers.out.get();
  block.Size = inflated.produced;
  block.Status = inflated.status;
  return true;
}

}  // namespace

bool TStreamData::NextBlock(TBlock& block, bool content) {
  return ReadBlockInline(reader_, content, codec_, buffers_, block);
}

// ---- the walk, and what it reads ahead ----------------------------------

namespace {

// Blocks read ahead in all, whatever the number of workers: their buffers
// (two of kMaxBlockSize each) stay within 8 MiB.
constexpr std::size_t kMaxBlocksAhead = 256;
// Blocks one worker inflates per wake-up: about 1 MB of content.
constexpr std::size_t kMaxBlocksPerBatch = 64;
// Records and markers read ahead: their names within 1 MiB, and at most this
// many items of any kind, so empty files cannot pile up without bound.
constexpr std::size_t kMaxNameBytesAhead = 1 << 20;
constexpr std::size_t kMaxItemsAhead = 4096;

enum class TAheadKind { Record, Signature, Block, DataEnd };

}  // namespace

// A block's payload, and its content once inflated.
struct TBlockSpace {
  TBlockSpace() : in(new std::uint8_t[kMaxBlockSize]), out(new std::uint8_t[kMaxBlockSize]) {}
  std::unique_ptr<std::uint8_t[]> in;
  std::unique_ptr<std::uint8_t[]> out;
};

// One place in the archive read ahead: a record, a data signature, a block
// or a data end record, or the failure met there.
struct TAheadItem {
  TAheadKind kind = TAheadKind::Record;
  std::exception_ptr error;  // thrown when the caller reaches this place
  TEntryRecord record;
  std::int32_t length = 0;
  std::size_t size = 0;
  std::unique_ptr<TBlockSpace> space;  // blocks only
  TInflateResult inflated{TInflateStatus::Complete, 0};
  std::shared_ptr<TAheadBatch> batch;  // the run that inflates it, once given to a worker
};

// Compressed blocks inflated by one job. Whoever claims the run first, the
// worker or the caller reaching it, inflates all of it; the other waits or
// does nothing. The job holds the run (not the other way round), so a run
// the caller claimed may outlive the walk until its job has looked.
struct TAheadBatch {
  std::atomic<bool> claimed{false};
  bool finished = false;  // seen inflated by the caller
  std::vector<TAheadItem*> items;
  const TBlockCodec* codec = nullptr;
  // Set by the worker that claimed the run.
  std::mutex mutex;
  std::condition_variable inflated;
  bool done = false;
  std::exception_ptr error;

  void InflateAll() {
    for (TAheadItem* item : items) {
      item->inflated =
          codec->Inflate(item->space->in.get(), item->size, item->space->out.get(), kMaxBlockSize);
    }
  }

  // On a worker.
  void Run() {
    if (claimed.exchange(true)) return;
    try {
      InflateAll();
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      done = true;
    }
    inflated.notify_one();
  }

  // For a run a worker claimed: waits until it is inflated.
  void WaitForWorker() {
    std::unique_lock<std::mutex> lock(mutex);
    inflated.wait(lock, [this] { return done; });
  }
};

TArchiveWalk::TArchiveWalk(const std::string& first_volume, const TBlockCodec& codec,
                           TWorkerPool* pool)
    : codec_(codec), pool_(pool), current_volume_(first_volume), volumes_read_{first_volume} {
  volume_ = OpenFirstVolume(first_volume, header_);
  if (pool_ != nullptr) {
    const std::size_t runs = pool_->Workers() + 1;
    batch_blocks_ = std::clamp<std::size_t>(kMaxBlocksAhead / runs, 1, kMaxBlocksPerBatch);
    window_blocks_ = batch_blocks_ * runs;
  }
}

TArchiveWalk::~TArchiveWalk() {
  // A worker may still write into the blocks of a run it claimed; a run no
  // one claimed is claimed here, so its job finds nothing to do.
  auto settle = [](TAheadItem& item) {
    TAheadBatch* batch = item.batch.get();
    if (batch == nullptr || batch->finished) return;
    if (batch->claimed.exchange(true)) batch->WaitForWorker();
    batch->finished = true;
  };
  for (std::unique_ptr<TAheadItem>& item : ahead_) settle(*item);
  if (current_) settle(*current_);
}

TArchiveWalk::TStep TArchiveWalk::Next(TEntryRecord& record, const TNextVolumeEvent& next_volume) {
  return pool_ != nullptr ? NextAhead(record, next_volume) : NextInline(record, next_volume);
}

void TArchiveWalk::StartData() {
  if (pool_ == nullptr) {
    ReadDataSignature(*volume_);
    return;
  }
  TakeAhead();
  if (current_->error) std::rethrow_exception(current_->error);
  if (current_->kind != TAheadKind::Signature) throw std::logic_error("walk: no data here");
}

bool TArchiveWalk::NextBlock(TBlock& block, bool content) {
  if (pool_ == nullptr) return ReadBlockInline(*volume_, content, codec_, inline_, block);
  return NextBlockAhead(block, content);
}

TArchiveWalk::TStep TArchiveWalk::NextInline(TEntryRecord& record,
                                             const TNextVolumeEvent& next_volume) {
  for (;;) {
    record = ReadEntryRecord(*volume_);
    switch (record.Kind) {
      case TEntryKind::Padding:
        continue;
      case TEntryKind::End:
        return TStep::End;
      case TEntryKind::VolumeMarker:
        return EnterNextVolume(record.Name, next_volume);
      case TEntryKind::FileList:
      case TEntryKind::File:
        have_entry_ = true;
        return TStep::Entry;
    }
  }
}

TArchiveWalk::TStep TArchiveWalk::NextAhead(TEntryRecord& record,
                                            const TNextVolumeEvent& next_volume) {
  TakeAhead();
  TAheadItem& item = *current_;
  if (item.error) std::rethrow_exception(item.error);
  if (item.kind != TAheadKind::Record) throw std::logic_error("walk: data not read to its end");
  name_bytes_ahead_ -= item.record.Name.size();
  record = std::move(item.record);
  switch (record.Kind) {
    case TEntryKind::End:
      return TStep::End;
    case TEntryKind::VolumeMarker:
      return EnterNextVolume(record.Name, next_volume);
    case TEntryKind::Padding:  // passed over while reading ahead
    case TEntryKind::FileList:
    case TEntryKind::File:
      break;
  }
  have_entry_ = true;
  return TStep::Entry;
}

TArchiveWalk::TStep TArchiveWalk::EnterNextVolume(const std::string& marker,
                                                  const TNextVolumeEvent& next_volume) {
  // Checked before anything is closed or asked: malformed input stops here.
  if (!have_entry_) throw EBackupFile(kInvalidArchiveType);
  const std::string digits = VolumeDigits(marker);
  const std::string next = NextVolumeName(current_volume_, digits);
  // Volumes that name each other would be read round and round.
  if (volumes_read_.count(next) != 0) throw EBackupFile(kInvalidArchiveType);
  volume_.reset();
  // Three digits: this cannot fail.
  const auto disk_id = static_cast<std::uint16_t>(std::stoi(digits));
  if (!next_volume(next, disk_id)) return TStep::Stopped;
  volume_ = OpenVolume(next);
  current_volume_ = next;
  volumes_read_.insert(next);
  place_ = TPlace::Signature;
  return TStep::Continued;
}

bool TArchiveWalk::NextBlockAhead(TBlock& block, bool content) {
  TakeAhead();
  TAheadItem& item = *current_;
  if (item.error) std::rethrow_exception(item.error);
  if (item.kind == TAheadKind::DataEnd) return false;
  if (item.kind != TAheadKind::Block) throw std::logic_error("walk: no block here");
  block = TBlock{};
  block.Length = item.length;
  if (!content) return true;
  if (item.length < 0) {
    block.Content = item.space->in.get();
    block.Size = item.size;
    return true;
  }
  if (item.batch) {
    WaitForBatch(*item.batch);
  } else {
    item.inflated =
        codec_.Inflate(item.space->in.get(), item.size, item.space->out.get(), kMaxBlockSize);
  }
  if (item.inflated.status == TInflateStatus::TooLarge) throw EBackupFile(kInvalidArchiveType);
  block.Content = item.space->out.get();
  block.Size = item.inflated.produced;
  block.Status = item.inflated.status;
  return true;
}

void TArchiveWalk::TakeAhead() {
  if (current_) Recycle(std::move(current_));
  ReadAhead();
  if (ahead_.empty()) throw std::logic_error("walk: read past the archive's end");
  current_ = std::move(ahead_.front());
  ahead_.pop_front();
  // A block is counted once read whole, never with a failure.
  if (current_->kind == TAheadKind::Block && !current_->error) {
    --blocks_ahead_;
    // Reached before a worker was given it: the caller inflates it alone.
    if (!current_->batch && !pending_.empty() && pending_.front() == current_.get()) {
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
        do {
          item.record = ReadEntryRecord(*volume_);
        } while (item.record.Kind == TEntryKind::Padding);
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
        ReadDataSignature(*volume_);
        place_ = TPlace::Block;
        return;
      case TPlace::Block:
        item.kind = TAheadKind::DataEnd;
        item.length = volume_->ReadInt32();
        if (item.length == 0) {
          place_ = TPlace::Record;
          return;
        }
        item.size = BlockPayloadSize(item.length);
        item.kind = TAheadKind::Block;
        if (!item.space) item.space = NewSpace();
        volume_->Read(item.space->in.get(), item.size);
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
    auto batch = std::make_shared<TAheadBatch>();
    batch->codec = &codec_;
    const std::size_t count = std::min(pending_.size(), batch_blocks_);
    batch->items.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    for (TAheadItem* item : batch->items) item->batch = batch;
    // The job's own result is not needed: the run tells when it is done.
    pool_->Submit([batch] { batch->Run(); });
  }
}

void TArchiveWalk::WaitForBatch(TAheadBatch& batch) {
  if (batch.finished) return;
  batch.finished = true;
  if (batch.claimed.exchange(true)) {
    batch.WaitForWorker();
    if (batch.error) std::rethrow_exception(batch.error);
  } else {
    // Not begun yet: inflating it here beats waiting for a worker to wake.
    batch.InflateAll();
  }
}

std::unique_ptr<TAheadItem> TArchiveWalk::NewItem() {
  if (spare_.empty()) return std::make_unique<TAheadItem>();
  std::unique_ptr<TAheadItem> item = std::move(spare_.back());
  spare_.pop_back();
  return item;
}

std::unique_ptr<TBlockSpace> TArchiveWalk::NewSpace() {
  if (spare_spaces_.empty()) return std::make_unique<TBlockSpace>();
  std::unique_ptr<TBlockSpace> space = std::move(spare_spaces_.back());
  spare_spaces_.pop_back();
  return space;
}

void TArchiveWalk::Recycle(std::unique_ptr<TAheadItem> item) {
  // A run a worker may still be inflating owns its blocks until it ends.
  if (item->batch) WaitForBatch(*item->batch);
  item->batch.reset();
  item->error = nullptr;
  item->record = TEntryRecord{};
  if (item->space) spare_spaces_.push_back(std::move(item->space));
  spare_.push_back(std::move(item));
}

}  // namespace backup
