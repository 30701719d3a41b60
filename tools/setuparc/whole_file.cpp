#include "whole_file.h"

#include <cstdint>

#include "backup/exceptions.h"
#include "backup/stream.h"

namespace setuparc {
namespace {

[[noreturn]] void ThrowTooLarge(const std::string& path, std::size_t max_size) {
  throw backup::EReadError("\"" + path + "\" is larger than " + std::to_string(max_size) +
                           " bytes");
}

}  // namespace

std::string ReadWholeFile(const std::string& path, std::size_t max_size) {
  backup::TFileStream file(path, backup::TFileMode::fmOpenReadPlainFile);
  // A file far too large is refused before a byte of it is read.
  if (static_cast<std::uint64_t>(file.Facts().Size) > max_size) ThrowTooLarge(path, max_size);
  std::string bytes;
  std::string buffer(1 << 16, '\0');
  for (;;) {
    const std::size_t n = file.Read(&buffer[0], buffer.size());
    if (n == 0) return bytes;
    // Checked as it grows too: the file may grow while it is read.
    if (n > max_size - bytes.size()) ThrowTooLarge(path, max_size);
    bytes.append(buffer.data(), n);
  }
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  backup::TFileStream file(path, backup::TFileMode::fmCreate);
  file.WriteBuffer(bytes.data(), bytes.size());
}

}  // namespace setuparc
