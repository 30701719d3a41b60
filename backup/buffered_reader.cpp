#include "backup/buffered_reader.h"

#include <algorithm>
#include <cstring>

#include "backup/archive_format.h"
#include "backup/exceptions.h"

namespace backup {
namespace {

// Large enough that a volume is read in few calls, small enough to stay far
// below the memory a restore may use.
constexpr std::size_t kReadChunk = 1024 * 1024;

// The first read: one block of the largest size. Each read that fills the
// buffer doubles it, up to kReadChunk.
constexpr std::size_t kFirstChunk = kMaxBlockSize;

}  // namespace

TBufferedReader::TBufferedReader(TStream& stream) : stream_(stream) {}

TBufferedReader::TBufferedReader(std::unique_ptr<TStream> stream)
    : owned_(std::move(stream)), stream_(*owned_) {}

bool TBufferedReader::Refill() {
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

bool TBufferedReader::Holds(std::size_t count) {
  if (count <= Buffered()) return true;
  return static_cast<std::int64_t>(count - Buffered()) <= stream_.Remaining();
}

void TBufferedReader::Read(void* buffer, std::size_t count) {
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

std::int32_t TBufferedReader::ReadInt32() {
  unsigned char b[4];
  Read(b, sizeof b);
  const std::uint32_t v = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                          static_cast<std::uint32_t>(b[2]) << 16 |
                          static_cast<std::uint32_t>(b[3]) << 24;
  return static_cast<std::int32_t>(v);
}

std::string TBufferedReader::ReadName(std::int32_t length) {
  if (length < 0 || length > kMaxNameLength) throw EReadError();
  // Reading would fail at the end of the data all the same; checked first so
  // that a damaged length costs no allocation.
  if (!Holds(static_cast<std::size_t>(length))) throw EReadError();
  std::string name(static_cast<std::size_t>(length), '\0');
  Read(name.data(), name.size());
  return name;
}

void TBufferedReader::Skip(std::size_t count) {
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

const std::uint8_t* TBufferedReader::Borrow(std::size_t count, std::uint8_t* spare) {
  if (Buffered() >= count) {
    const std::uint8_t* bytes = buffer_.get() + begin_;
    begin_ += count;
    return bytes;
  }
  Read(spare, count);
  return spare;
}

void TBufferedReader::GiveBack() {
  if (Buffered() == 0) return;
  stream_.Seek(-static_cast<std::int64_t>(Buffered()), TSeekOrigin::soCurrent);
  begin_ = end_;
}

}  // namespace backup
