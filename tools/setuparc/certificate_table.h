// Whether a Windows program carries an Authenticode signature, read from the
// file itself: its certificate table (the PE data directory
// IMAGE_DIRECTORY_ENTRY_SECURITY). No signer's words decide it.
#pragma once

#include <cstdint>
#include <string_view>

namespace setuparc {

// The data directory that places the certificate table in the file.
inline constexpr std::uint32_t kCertificateTableDirectory = 4;

enum class TCertificateTable { NotAProgram, Absent, Present };

// Reads the PE headers of bytes with every offset checked against the size.
// Present when directory 4 exists and is not empty, even if it points past
// the end: such a file claims a signature, and the signature check judges it.
TCertificateTable ReadCertificateTable(std::string_view bytes);

}  // namespace setuparc
