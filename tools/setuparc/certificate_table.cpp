#include "certificate_table.h"

#include <cstdint>
#include <optional>

#include "backup/stream.h"

namespace setuparc {
namespace {

constexpr std::size_t kPeOffsetAt = 0x3C;
constexpr std::size_t kCoffSize = 20;
constexpr std::uint32_t kPe32 = 0x10B;
constexpr std::uint32_t kPe32Plus = 0x20B;
constexpr std::uint32_t kSecurityDirectory = 4;
// Files larger than this are no setup program; reading stops there.
constexpr std::size_t kMaxProgramSize = std::size_t{1} << 30;

std::optional<std::uint32_t> Read(const std::string& bytes, std::size_t at, std::size_t size) {
  if (at > bytes.size() || bytes.size() - at < size) return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  }
  return value;
}

}  // namespace

TCertificateTable ReadCertificateTable(const std::string& bytes) {
  if (bytes.compare(0, 2, "MZ") != 0) return TCertificateTable::NotAProgram;
  const std::optional<std::uint32_t> pe = Read(bytes, kPeOffsetAt, 4);
  if (!pe || !Read(bytes, *pe, 4) || bytes.compare(*pe, 4, std::string("PE\0\0", 4)) != 0) {
    return TCertificateTable::NotAProgram;
  }
  const std::size_t coff = std::size_t{*pe} + 4;
  const std::optional<std::uint32_t> optional_size = Read(bytes, coff + 16, 2);
  const std::size_t optional = coff + kCoffSize;
  const std::optional<std::uint32_t> magic = Read(bytes, optional, 2);
  if (!optional_size || !magic || (*magic != kPe32 && *magic != kPe32Plus)) {
    return TCertificateTable::NotAProgram;
  }
  // The directory count and the directories follow the fields whose size
  // differs between PE32 and PE32+.
  const std::size_t count_at = optional + (*magic == kPe32 ? 92 : 108);
  const std::size_t entry = count_at + 4 + kSecurityDirectory * 8;
  const std::optional<std::uint32_t> count = Read(bytes, count_at, 4);
  if (!count) return TCertificateTable::NotAProgram;
  // A directory beyond the count or outside the optional header is no
  // directory at all, whatever bytes lie there.
  if (*count <= kSecurityDirectory || entry + 8 > optional + *optional_size) {
    return TCertificateTable::Absent;
  }
  const std::optional<std::uint32_t> offset = Read(bytes, entry, 4);
  const std::optional<std::uint32_t> size = Read(bytes, entry + 4, 4);
  if (!offset || !size) return TCertificateTable::NotAProgram;
  return *offset == 0 && *size == 0 ? TCertificateTable::Absent : TCertificateTable::Present;
}

TCertificateTable ReadCertificateTableOf(const std::string& path) {
  backup::TFileStream file(path, backup::TFileMode::fmOpenReadPlainFile);
  std::string bytes;
  std::string buffer(1 << 16, '\0');
  while (bytes.size() < kMaxProgramSize) {
    const std::size_t n = file.Read(&buffer[0], buffer.size());
    if (n == 0) break;
    bytes.append(buffer.data(), n);
  }
  return ReadCertificateTable(bytes);
}

}  // namespace setuparc
