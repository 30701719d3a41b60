// Files read or written whole at once: setup.exe, setup.txt, the sums, the
// uninstaller dist signs.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace setuparc {

// The bytes of a plain file: a link, a FIFO or a device at the name is
// refused before anything is read, and so is a file larger than max_size.
// Throws backup::EFOpenError or backup::EReadError naming the file when it
// cannot be read or holds more than max_size bytes.
std::string ReadWholeFile(const std::string& path, std::size_t max_size);

// Makes the file anew with these bytes. Throws backup::EFCreateError or
// backup::EWriteError.
void WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace setuparc
