// libFuzzer target: any bytes as one compressed block's payload, inflated by
// the zlib and the libdeflate codec into the archive's 16384-byte buffer. A
// finding is: a crash or sanitizer report, or the two codecs differing in
// status, in the count of bytes produced, or in those bytes.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backup/block_codec.h"

namespace {

constexpr std::size_t kMaxBlockContent = 16384;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "block codecs differ: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::array<std::uint8_t, kMaxBlockContent> by_zlib;
  static std::array<std::uint8_t, kMaxBlockContent> by_libdeflate;
  const backup::TInflateResult zlib =
      backup::ZlibCodec().Inflate(data, size, by_zlib.data(), by_zlib.size());
  const backup::TInflateResult libdeflate =
      backup::LibdeflateCodec().Inflate(data, size, by_libdeflate.data(), by_libdeflate.size());
  Check(zlib.status == libdeflate.status, "status");
  Check(zlib.produced == libdeflate.produced, "bytes produced");
  Check(std::memcmp(by_zlib.data(), by_libdeflate.data(), zlib.produced) == 0, "bytes");
  return 0;
}
