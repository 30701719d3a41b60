// The libdeflate block codec: about twice as fast as zlib both ways, with
// zlib's results. libdeflate writes nothing useful on damaged data and
// accepts a few constructs zlib refuses, so it only inflates streams whose
// header shows that zlib reads them alike, and hands every stream it does
// not finish to zlib: status and bytes written are then exactly zlib's.
#include <libdeflate.h>

#include <array>
#include <memory>

#include "backup/block_codec.h"
#include "backup/strict_stream.h"

namespace backup {
namespace {

// Default must give archives no larger than zlib's level 6. On the
// benchmark's text 9 came out 0.4% smaller (real text: 1.2%), deflates no
// slower than zlib's 6 and makes 99% of blocks a single deflate block, the
// kind inflated without zlib; 6 came out 0.4% larger, and 10 3% smaller but
// four times slower. 1 is smaller and faster than zlib's 1; 12 is smallest.
int LibdeflateLevel(TDeflateLevel level) {
  switch (level) {
    case TDeflateLevel::Fastest:
      return 1;
    case TDeflateLevel::Default:
      return 9;
    case TDeflateLevel::Max:
      return 12;
  }
  return 6;
}

struct TFreeCompressor {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};
struct TFreeDecompressor {
  void operator()(libdeflate_decompressor* decompressor) const {
    libdeflate_free_decompressor(decompressor);
  }
};
using TCompressor = std::unique_ptr<libdeflate_compressor, TFreeCompressor>;
using TDecompressor = std::unique_ptr<libdeflate_decompressor, TFreeDecompressor>;

// libdeflate's objects may not be shared between threads, and making one
// per block costs more than the block: each thread keeps its own, one
// compressor per level. Null when out of memory.
libdeflate_decompressor* ThreadDecompressor() {
  thread_local TDecompressor decompressor;
  if (!decompressor) decompressor.reset(libdeflate_alloc_decompressor());
  return decompressor.get();
}

libdeflate_compressor* ThreadCompressor(TDeflateLevel level) {
  thread_local std::array<TCompressor, 3> compressors;
  TCompressor& compressor = compressors[static_cast<std::size_t>(level)];
  if (!compressor) compressor.reset(libdeflate_alloc_compressor(LibdeflateLevel(level)));
  return compressor.get();
}

class TLibdeflateCodec : public TBlockCodec {
 public:
  const char* Name() const override { return "libdeflate"; }

  TInflateResult Inflate(const std::uint8_t* payload, std::size_t payload_size,
                         std::uint8_t* output, std::size_t output_capacity) const override {
    libdeflate_decompressor* decompressor = ThreadDecompressor();
    if (decompressor != nullptr && IsOneStrictDynamicBlock(payload, payload_size)) {
      // Stops at the stream's end, as zlib does: what follows is ignored.
      std::size_t consumed = 0;
      std::size_t produced = 0;
      if (libdeflate_zlib_decompress_ex(decompressor, payload, payload_size, output,
                                        output_capacity, &consumed,
                                        &produced) == LIBDEFLATE_SUCCESS) {
        return {TInflateStatus::Complete, produced};
      }
    }
    // Damaged blocks are rare: zlib says how far they go.
    return ZlibCodec().Inflate(payload, payload_size, output, output_capacity);
  }

  std::vector<std::uint8_t> Deflate(const std::uint8_t* content, std::size_t size,
                                    TDeflateLevel level) const override {
    libdeflate_compressor* compressor = ThreadCompressor(level);
    if (compressor == nullptr) return {};
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(compressor, size));
    const std::size_t length =
        libdeflate_zlib_compress(compressor, content, size, out.data(), out.size());
    if (length == 0 || length >= size) return {};
    out.resize(length);
    return out;
  }
};

}  // namespace

const TBlockCodec& LibdeflateCodec() {
  static const TLibdeflateCodec codec;
  return codec;
}

}  // namespace backup
