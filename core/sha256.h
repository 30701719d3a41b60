// SHA-256 over bytes that arrive in pieces: with the processor's SHA
// instructions where it has them (x86-64 SHA extensions), else a plain loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace core {

class TSha256 {
 public:
  enum class TEngine {
    Best,   // the SHA instructions when the processor has them
    Plain,  // the loop, whatever the processor has
  };

  explicit TSha256(TEngine engine = TEngine::Best);
  void Update(const void* data, std::size_t size);
  // The 32-byte digest. The object is spent afterwards.
  std::array<std::uint8_t, 32> Final();
  // The digest in lower-case hex.
  std::string FinalHex();

  // Whether this processor has the SHA instructions TEngine::Best uses.
  static bool ProcessorHasShaInstructions();

 private:
  void Compress(const std::uint8_t* blocks, std::size_t count);

  bool instructions_;
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> block_{};
  std::size_t used_ = 0;     // bytes waiting in block_
  std::uint64_t total_ = 0;  // bytes hashed so far
};

// Lower-case hex of a digest.
std::string HexDigest(const std::array<std::uint8_t, 32>& digest);

}  // namespace core
