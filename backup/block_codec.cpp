#include "block_codec.h"

#include <zlib.h>

namespace backup {

TInflateResult InflateBlock(const std::uint8_t* payload, std::size_t payload_size,
                            std::uint8_t* output, std::size_t output_capacity) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {TInflateStatus::InitFailed, 0};
  z.next_in = const_cast<Bytef*>(payload);
  z.avail_in = static_cast<uInt>(payload_size);
  z.next_out = output;
  z.avail_out = static_cast<uInt>(output_capacity);
  const int ret = inflate(&z, Z_NO_FLUSH);
  const std::size_t produced = output_capacity - z.avail_out;
  inflateEnd(&z);
  if (ret == Z_STREAM_END) return {TInflateStatus::Complete, produced};
  if (ret == Z_OK && z.avail_out == 0) return {TInflateStatus::TooLarge, produced};
  // An error code, a dictionary request or input that ran out mid-stream.
  return {TInflateStatus::Corrupt, produced};
}

std::vector<std::uint8_t> DeflateBlock(const std::uint8_t* content, std::size_t size, int level) {
  uLongf length = compressBound(static_cast<uLong>(size));
  std::vector<std::uint8_t> out(length);
  if (compress2(out.data(), &length, content, static_cast<uLong>(size), level) != Z_OK ||
      length >= size) {
    return {};
  }
  out.resize(length);
  return out;
}

}  // namespace backup
