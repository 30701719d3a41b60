// One block of file content: a complete zlib stream of at most 16384 bytes
// of content, or the bytes as they are.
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

// One inflate call over the whole payload, no flush request: a well-formed
// block finishes in one call because its content fits the output buffer.
TInflateResult InflateBlock(const std::uint8_t* payload, std::size_t payload_size,
                            std::uint8_t* output, std::size_t output_capacity);

// Compresses content (at most 16384 bytes) as one complete zlib stream at the
// given zlib level. Empty when compression would not make it smaller.
std::vector<std::uint8_t> DeflateBlock(const std::uint8_t* content, std::size_t size, int level);

}  // namespace backup
