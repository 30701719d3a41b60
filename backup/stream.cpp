/*
 * Builds sizes and whole-buffer transfers on the virtual Read, Write and Seek, and implements
 * those three over a byte vector. Size and Remaining work by seeking, so they briefly move the
 * position that reads and writes share. Open failures get their text and exception type here too.
 */
#include "backup/stream.h"

#include <algorithm>
#include <cstring>

#include "backup/exceptions.h"

namespace backup {

void ThrowOpenError(const std::string& path, TFileMode mode, const std::string& why) {
  const bool create = mode == TFileMode::fmCreate;
  const std::string text =
      std::string(create ? "Cannot create file" : "Cannot open file") + " \"" + path + "\". " + why;
  if (create) throw EFCreateError(text);
  throw EFOpenError(text);
}

std::int64_t TStream::Size() {
  const std::int64_t position = Position();
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

std::int64_t TStream::Remaining() { return std::max<std::int64_t>(0, Size() - Position()); }

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  // Streams over pipes or sockets may hand out less than asked before their
  // end: only a read that returns nothing ends the data.
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t n = Read(bytes + done, count - done);
    if (n == 0) throw EReadError();
    done += n;
  }
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
  // A short write is not retried, unlike a short read; a zero count never reaches Write.
  if (count != 0 && Write(buffer, count) != count) throw EWriteError();
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  // Seek may leave the position past the end, where the subtraction below would wrap around.
  if (position_ >= bytes_.size()) return 0;
  const std::size_t n = std::min(count, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  // A gap left by seeking past the end fills with zeros: 4 bytes, position 6, writing 2 gives 8,
  // with bytes 4 and 5 zero.
  if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
  std::memcpy(bytes_.data() + position_, buffer, count);
  position_ += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent) base = static_cast<std::int64_t>(position_);
  if (origin == TSeekOrigin::soEnd) base = static_cast<std::int64_t>(bytes_.size());
  // A target before the start becomes 0: with 10 bytes, soEnd and -12 give 0, not -2.
  position_ = static_cast<std::size_t>(std::max<std::int64_t>(0, base + offset));
  return static_cast<std::int64_t>(position_);
}

}  // namespace backup
