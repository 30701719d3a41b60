// SHA-256 over bytes and files, for the checksums of a distribution. Written
// out here because the Windows build has no crypto library to call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace setuparc {

// The hash in steps: Update with the bytes in any pieces, then Final once.
class TSha256 {
 public:
  TSha256();
  void Update(const void* data, std::size_t size);
  // The 32-byte digest. The object is spent afterwards.
  std::array<std::uint8_t, 32> Final();

 private:
  void Compress(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t used_ = 0;     // bytes waiting in block_
  std::uint64_t total_ = 0;  // bytes hashed so far
};

// The SHA-256 of bytes in lower-case hex.
std::string Sha256Hex(const std::string& bytes);

// The SHA-256 of a file in lower-case hex, read in chunks. Throws
// backup::EFOpenError or backup::EReadError naming the file.
std::string FileSha256Hex(const std::string& path);

}  // namespace setuparc
