#include "sha256.h"

#include <vector>

#include "backup/exceptions.h"
#include "backup/stream.h"

namespace setuparc {
namespace {

constexpr std::size_t kFileChunk = 1 << 16;

}  // namespace

std::string Sha256Hex(const std::string& bytes) {
  TSha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.FinalHex();
}

std::string FileSha256Hex(const std::string& path) {
  backup::TFileStream file(path, backup::TFileMode::fmOpenReadDenyWrite);
  TSha256 hash;
  std::vector<std::uint8_t> chunk(kFileChunk);
  try {
    for (;;) {
      const std::size_t n = file.Read(chunk.data(), chunk.size());
      if (n == 0) break;
      hash.Update(chunk.data(), n);
    }
  } catch (const backup::EReadError&) {
    throw backup::EReadError("Cannot read file \"" + path + "\". " + backup::kStreamReadError);
  }
  return hash.FinalHex();
}

}  // namespace setuparc
