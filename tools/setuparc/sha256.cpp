#include "sha256.h"

#include <filesystem>
#include <vector>

#include "backup/exceptions.h"
#include "backup/stream.h"
#include "commands.h"

namespace setuparc {
namespace {

constexpr std::size_t kFileChunk = 1 << 16;

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  TSha256 hash;
  hash.Update(bytes.data(), bytes.size());
  return hash.FinalHex();
}

std::string FileSha256Hex(const std::string& path) {
  backup::TFileStream file(path, backup::TFileMode::fmOpenReadPlainFile);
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

void TFolderSums::Read(const std::string& name, std::string_view bytes) {
  sums_[name] = Sha256Hex(bytes);
}

void TFolderSums::Unreadable(const std::string& name, const std::string& why) {
  unreadable_[name] = why;
}

std::string TFolderSums::Of(const std::string& name) {
  if (const auto known = sums_.find(name); known != sums_.end()) return known->second;
  if (const auto refused = unreadable_.find(name); refused != unreadable_.end()) {
    throw backup::EReadError(refused->second);
  }
  const std::string sum =
      FileSha256Hex(Utf8Path(std::filesystem::u8path(folder_) / std::filesystem::u8path(name)));
  sums_[name] = sum;
  return sum;
}

}  // namespace setuparc
