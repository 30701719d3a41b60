// One block of file content: a complete zlib stream of at most 16384 bytes
// of content, or the bytes as they are. Two codecs read and write these
// streams: zlib everywhere, and libdeflate (faster both ways) where the
// build has it. Whichever inflates a block, the result is the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace backup {

enum class TInflateStatus {
  Complete,    // the stream ended and its content fitted
  InitFailed,  // zlib could not start a stream
  Corrupt,     // zlib reported an error, or the stream ended early
  TooLarge,    // the content does not fit in the output buffer
};

struct TInflateResult {
  TInflateStatus status;
  std::size_t produced;  // bytes written to the output, also on failure
};

// What an archive asks of compression; each codec has its own level for it.
enum class TDeflateLevel { Fastest, Default, Max };

// A block codec has no state of its own: one object serves every thread.
class TBlockCodec {
 public:
  virtual ~TBlockCodec() = default;

  // "zlib" or "libdeflate".
  virtual const char* Name() const = 0;

  // Inflates the payload as zlib does in one inflate call without a flush
  // request: a well-formed block finishes in one call because its content
  // fits the output buffer; input after the stream's end is ignored.
  virtual TInflateResult Inflate(const std::uint8_t* payload, std::size_t payload_size,
                                 std::uint8_t* output, std::size_t output_capacity) const = 0;

  // Compresses content (at most 16384 bytes) as one complete zlib stream.
  // Empty when compression would not make it smaller, or failed (the block
  // is stored then).
  virtual std::vector<std::uint8_t> Deflate(const std::uint8_t* content, std::size_t size,
                                            TDeflateLevel level) const = 0;
};

const TBlockCodec& ZlibCodec();
#ifdef ZEMRID_HAVE_LIBDEFLATE
const TBlockCodec& LibdeflateCodec();
#endif
// libdeflate where the build has it, else zlib.
const TBlockCodec& DefaultCodec();

// Inflate and Deflate of the default codec.
TInflateResult InflateBlock(const std::uint8_t* payload, std::size_t payload_size,
                            std::uint8_t* output, std::size_t output_capacity);
std::vector<std::uint8_t> DeflateBlock(const std::uint8_t* content, std::size_t size,
                                       TDeflateLevel level);

}  // namespace backup
