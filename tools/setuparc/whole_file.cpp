#include "whole_file.h"

#include "backup/exceptions.h"
#include "backup/stream.h"

namespace setuparc {

std::string ReadWholeFile(const std::string& path, std::size_t max_size) {
  backup::TFileStream file(path, backup::TFileMode::fmOpenReadPlainFile);
  std::string bytes;
  std::string buffer(1 << 16, '\0');
  for (;;) {
    const std::size_t n = file.Read(&buffer[0], buffer.size());
    if (n == 0) return bytes;
    // Checked as it grows: the size the file claims may change while it is read.
    if (n > max_size - bytes.size()) {
      throw backup::EReadError("\"" + path + "\" is larger than " + std::to_string(max_size) +
                               " bytes");
    }
    bytes.append(buffer.data(), n);
  }
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  backup::TFileStream file(path, backup::TFileMode::fmCreate);
  file.WriteBuffer(bytes.data(), bytes.size());
}

}  // namespace setuparc
