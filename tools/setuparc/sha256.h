// SHA-256 over bytes and files, for the checksums of a distribution.
#pragma once

#include <string>

#include "core/sha256.h"

namespace setuparc {

using TSha256 = core::TSha256;

// The SHA-256 of bytes in lower-case hex.
std::string Sha256Hex(const std::string& bytes);

// The SHA-256 of a file in lower-case hex, read in chunks. Throws
// backup::EFOpenError or backup::EReadError naming the file.
std::string FileSha256Hex(const std::string& path);

}  // namespace setuparc
