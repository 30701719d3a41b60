// Whether a Windows program carries an Authenticode signature, read from the
// file itself: its certificate table (the PE data directory
// IMAGE_DIRECTORY_ENTRY_SECURITY). No signer's words decide it.
#pragma once

#include <string>

namespace setuparc {

enum class TCertificateTable { NotAProgram, Absent, Present };

// Reads the PE headers of bytes with every offset checked against the size.
// Present when directory 4 exists and is not empty, even if it points past
// the end: such a file claims a signature, and the signature check judges it.
TCertificateTable ReadCertificateTable(const std::string& bytes);

// The same for a file. Throws backup::EFOpenError naming it when it cannot
// be read.
TCertificateTable ReadCertificateTableOf(const std::string& path);

}  // namespace setuparc
