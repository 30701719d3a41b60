#include "certificate_table.h"

#include <cstdint>
#include <optional>

#include "pe_image.h"

namespace setuparc {
namespace {

constexpr std::uint32_t kSecurityDirectory = 4;

}  // namespace

TCertificateTable ReadCertificateTable(const std::string& bytes) {
  const std::optional<TPeHeaders> headers = ReadPeHeaders(bytes);
  if (!headers) return TCertificateTable::NotAProgram;
  const std::optional<std::size_t> entry = DataDirectoryAt(*headers, kSecurityDirectory);
  if (!entry) return TCertificateTable::Absent;
  const std::optional<std::uint32_t> offset = ReadLittleEndian(bytes, *entry, 4);
  const std::optional<std::uint32_t> size = ReadLittleEndian(bytes, *entry + 4, 4);
  if (!offset || !size) return TCertificateTable::NotAProgram;
  return *offset == 0 && *size == 0 ? TCertificateTable::Absent : TCertificateTable::Present;
}

TCertificateTable ReadCertificateTableOf(const std::string& path) {
  return ReadCertificateTable(ReadProgramFile(path));
}

}  // namespace setuparc
