/*
 * Picks one block codec when the program is built and forwards the free inflate and deflate calls
 * to it, so callers of those need not know which library does the work.
 */
#include "backup/block_codec.h"

namespace backup {

const TBlockCodec& DefaultCodec() {
#ifdef ZEMRID_HAVE_LIBDEFLATE
  return LibdeflateCodec();
#else
  return ZlibCodec();
#endif
}

TInflateResult InflateBlock(const std::uint8_t* payload, std::size_t payload_size,
                            std::uint8_t* output, std::size_t output_capacity) {
  return DefaultCodec().Inflate(payload, payload_size, output, output_capacity);
}

std::vector<std::uint8_t> DeflateBlock(const std::uint8_t* content, std::size_t size,
                                       TDeflateLevel level) {
  return DefaultCodec().Deflate(content, size, level);
}

}  // namespace backup
