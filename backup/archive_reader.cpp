#include "backup/archive_reader.h"

#include <algorithm>
#include <cstring>

#include "backup/archive_format.h"
#include "backup/exceptions.h"
#include "backup/worker_pool.h"

namespace backup {
namespace {

// Large enough that a volume is read in few calls, small enough to stay far
// below the memory a restore may use.
constexpr std::size_t kReadChunk = 256 * 1024;

// The first read: one block of the largest size. Each read that fills the
// buffer doubles it, up to kReadChunk.
constexpr std::size_t kFirstChunk = kMaxBlockSize;

// Blocks read and inflated ahead per worker: enough to keep every worker busy
// while the caller writes.
constexpr std::size_t kBlocksAheadPerWorker = 4;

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

std::string TVolumeChain::Next(const std::string& marker) const {
  const std::string next = NextVolumeName(current_, VolumeDigits(marker));
  if (read_.count(next) != 0) throw EBackupFile(kInvalidArchiveType);
  return next;
}

void TVolumeChain::Enter(const std::string& volume) {
  current_ = volume;
  read_.insert(volume);
}

// A block read ahead: its payload, and its content once a worker inflated it.
struct TBlockSlot {
  TBlockSlot() : in(kMaxBlockSize), out(kMaxBlockSize) {}

  bool end = false;
  std::exception_ptr error;  // thrown when the block is asked for
  std::int32_t length = 0;
  std::size_t size = 0;
  std::vector<std::uint8_t> in;
  std::vector<std::uint8_t> out;
  TInflateResult inflated{TInflateStatus::Complete, 0};
  std::future<void> job;
};

TBlockBuffers::TBlockBuffers() : in_(kMaxBlockSize), out_(kMaxBlockSize) {}
TBlockBuffers::~TBlockBuffers() = default;

TBlockReader::TBlockReader(TArchiveReader& reader, bool inflate, TWorkerPool* pool,
                           TBlockBuffers& buffers, const TBlockCodec& codec)
    : reader_(reader),
      inflate_(inflate),
      pool_(inflate ? pool : nullptr),
      buffers_(buffers),
      codec_(codec) {
  if (pool_ != nullptr) window_ = kBlocksAheadPerWorker * pool_->Workers();
}

TBlockReader::~TBlockReader() {
  // The workers write into the slots: they must be done before these go.
  for (std::unique_ptr<TBlockSlot>& slot : ahead_) {
    if (slot->job.valid()) slot->job.wait();
    buffers_.spare_.push_back(std::move(slot));
  }
  if (current_) buffers_.spare_.push_back(std::move(current_));
}

bool TBlockReader::Next(TBlock& block) {
  return pool_ != nullptr ? NextAhead(block) : NextInline(block);
}

bool TBlockReader::NextInline(TBlock& block) {
  const std::int32_t length = reader_.ReadInt32();
  if (length == 0) return false;
  const std::size_t size = BlockPayloadSize(length);
  block = TBlock{};
  block.Length = length;
  if (!inflate_) {
    reader_.Skip(size);
    return true;
  }
  const std::uint8_t* payload = reader_.Borrow(size, buffers_.in_.data());
  if (length < 0) {
    block.Content = payload;
    block.Size = size;
    return true;
  }
  std::vector<std::uint8_t>& out = buffers_.out_;
  const TInflateResult inflated = codec_.Inflate(payload, size, out.data(), out.size());
  // Content past the buffer is never handed on: the block is not of this format.
  if (inflated.status == TInflateStatus::TooLarge) throw EBackupFile(kInvalidArchiveType);
  block.Content = out.data();
  block.Size = inflated.produced;
  block.Status = inflated.status;
  return true;
}

void TBlockReader::ReadAhead() {
  std::unique_ptr<TBlockSlot> slot;
  std::vector<std::unique_ptr<TBlockSlot>>& spare = buffers_.spare_;
  if (spare.empty()) {
    slot = std::make_unique<TBlockSlot>();
  } else {
    slot = std::move(spare.back());
    spare.pop_back();
    slot->end = false;
    slot->error = nullptr;
    slot->job = std::future<void>();
  }
  try {
    slot->length = reader_.ReadInt32();
    if (slot->length == 0) {
      slot->end = true;
      ahead_ended_ = true;
    } else {
      slot->size = BlockPayloadSize(slot->length);
      reader_.Read(slot->in.data(), slot->size);
    }
  } catch (...) {
    // Kept for the moment the caller reaches this block, as if read only then.
    slot->error = std::current_exception();
    ahead_ended_ = true;
  }
  ahead_.push_back(std::move(slot));
}

void TBlockReader::Inflate(const TBlockCodec& codec, TBlockSlot& slot) {
  slot.inflated = codec.Inflate(slot.in.data(), slot.size, slot.out.data(), slot.out.size());
}

void TBlockReader::Dispatch(TBlockSlot& slot) {
  if (slot.end || slot.error || slot.length <= 0 || slot.job.valid()) return;
  TBlockSlot* s = &slot;
  const TBlockCodec* codec = &codec_;
  s->job = pool_->Submit([codec, s] { Inflate(*codec, *s); });
}

bool TBlockReader::NextAhead(TBlock& block) {
  if (current_) buffers_.spare_.push_back(std::move(current_));
  while (!ahead_ended_ && ahead_.size() < window_) ReadAhead();
  if (ahead_.empty()) return false;
  // The workers take the blocks after this one; this one is needed now, and
  // a file of one block then costs no hand-over at all.
  for (std::size_t i = 1; i < ahead_.size(); ++i) Dispatch(*ahead_[i]);
  current_ = std::move(ahead_.front());
  ahead_.pop_front();
  TBlockSlot& slot = *current_;
  if (slot.error) std::rethrow_exception(slot.error);
  if (slot.end) return false;
  block = TBlock{};
  block.Length = slot.length;
  if (slot.length < 0) {
    block.Content = slot.in.data();
    block.Size = slot.size;
    return true;
  }
  if (slot.job.valid()) {
    slot.job.get();
  } else {
    Inflate(codec_, slot);
  }
  if (slot.inflated.status == TInflateStatus::TooLarge) throw EBackupFile(kInvalidArchiveType);
  block.Content = slot.out.data();
  block.Size = slot.inflated.produced;
  block.Status = slot.inflated.status;
  return true;
}

}  // namespace backup
