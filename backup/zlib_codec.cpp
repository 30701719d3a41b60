// The zlib block codec: the reference every other codec must match.
#include <zlib.h>

#include "backup/block_codec.h"

namespace backup {
namespace {

int ZlibLevel(TDeflateLevel level) {
  switch (level) {
    case TDeflateLevel::Fastest:
      return 1;
    case TDeflateLevel::Default:
      return 6;
    case TDeflateLevel::Max:
      return 9;
  }
  return Z_DEFAULT_COMPRESSION;
}

class TZlibCodec : public TBlockCodec {
 public:
  const char* Name() const override { return "zlib"; }

  TInflateResult Inflate(const std::uint8_t* payload, std::size_t payload_size,
                         std::uint8_t* output, std::size_t output_capacity) const override {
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

  std::vector<std::uint8_t> Deflate(const std::uint8_t* content, std::size_t size,
                                    TDeflateLevel level) const override {
    uLongf length = compressBound(static_cast<uLong>(size));
    std::vector<std::uint8_t> out(length);
    if (compress2(out.data(), &length, content, static_cast<uLong>(size), ZlibLevel(level)) !=
            Z_OK ||
        length >= size) {
      return {};
    }
    out.resize(length);
    return out;
  }
};

}  // namespace

const TBlockCodec& ZlibCodec() {
  static const TZlibCodec codec;
  return codec;
}

}  // namespace backup
