#include "release/setup_text_file.h"

#include <vector>

#include "backup/stream.h"

namespace release {

TSetupText ReadSetupTextFile(const std::string& path, backup::TFileMode mode) {
  backup::TFileStream file(path, mode);
  TLineReader reader(2);
  std::vector<char> chunk(64 * 1024);
  while (!reader.Done()) {
    // A read that fails raises: the message must show, not empty captions.
    const std::size_t n = file.Read(chunk.data(), chunk.size());
    if (n == 0) break;
    reader.Feed(chunk.data(), n);
  }
  reader.Finish();
  return Captions(reader);
}

}  // namespace release
