/*
 * Classifies a program's bytes in steps, headers first, then the directory entry, then the entry's
 * two fields, so unreadable headers give NotAProgram and a missing entry gives Absent.
 */
#include "certificate_table.h"

#include <cstdint>
#include <optional>

#include "pe_image.h"

namespace setuparc {

TCertificateTable ReadCertificateTable(std::string_view bytes) {
  const std::optional<TPeHeaders> headers = ReadPeHeaders(bytes);
  if (!headers) return TCertificateTable::NotAProgram;
  const std::optional<std::size_t> entry = DataDirectoryAt(*headers, kCertificateTableDirectory);
  if (!entry) return TCertificateTable::Absent;
  const std::optional<std::uint32_t> offset = ReadLittleEndian(bytes, *entry, 4);
  const std::optional<std::uint32_t> size = ReadLittleEndian(bytes, *entry + 4, 4);
  if (!offset || !size) return TCertificateTable::NotAProgram;
  // Only two zero fields mean Absent; one non-zero field is enough for Present.
  return *offset == 0 && *size == 0 ? TCertificateTable::Absent : TCertificateTable::Present;
}

}  // namespace setuparc
