// A stream read through a large buffer, for the archive's small fields and
// its blocks alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "backup/stream.h"

namespace backup {

// Reads a stream through a large buffer: one system call per chunk instead
// of two per block. The buffer starts small and grows while reads fill it,
// so a small volume, or one that fails early, never pays for a large one.
class TBufferedReader {
 public:
  // Reads stream from its position on; stream must outlive the reader.
  explicit TBufferedReader(TStream& stream);
  // Reads a stream the reader owns, such as a volume.
  explicit TBufferedReader(std::unique_ptr<TStream> stream);
  TBufferedReader(const TBufferedReader&) = delete;
  TBufferedReader& operator=(const TBufferedReader&) = delete;

  // Throws EReadError when the data ends first.
  void Read(void* buffer, std::size_t count);
  std::int32_t ReadInt32();
  // A stored name or title; EReadError for a negative or absurd length, or
  // one longer than what is left (nothing is allocated for it then).
  std::string ReadName(std::int32_t length);
  // Moves past count bytes; throws EReadError when the data ends sooner.
  void Skip(std::size_t count);
  // count bytes read: in place when the buffer holds them all, else copied
  // into spare (at least count bytes). Valid until the next call.
  const std::uint8_t* Borrow(std::size_t count, std::uint8_t* spare);

  // Puts the stream back at the first byte not consumed, for a caller that
  // goes on reading it.
  void GiveBack();

 private:
  std::size_t Buffered() const { return end_ - begin_; }
  bool Refill();
  // Whether count more bytes are there to read.
  bool Holds(std::size_t count);

  std::unique_ptr<TStream> owned_;
  TStream& stream_;
  std::unique_ptr<std::uint8_t[]> buffer_;  // made by the first Refill
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace backup
