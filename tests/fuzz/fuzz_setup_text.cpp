// libFuzzer target: the setup.txt reader. The first byte says how many of the
// next bytes are piece sizes (0-15; sizes are used in turn, 0 is an empty
// piece); the rest is the file. A finding is: a caption that is not valid
// UTF-8 or holds a line break or Ctrl-Z, a result that depends on the pieces,
// a caption that does not encode back to its line, or a reader that does not
// know it is done once two line ends have passed.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "backup/cp1254.h"
#include "core/utf8.h"
#include "release/setup_text.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "setup.txt reader: %s\n", what);
    std::abort();
  }
}

bool IsValidUtf8(const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!core::NextUtf8(text, pos)) return false;
  }
  return true;
}

// Line `index` as stored, found by splitting at LF (a different way from the
// reader's byte loop): cut at the first Ctrl-Z, every CR dropped.
std::string StoredLine(const std::string& bytes, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    const std::size_t lf = bytes.find('\n', start);
    if (lf == std::string::npos) return std::string();
    start = lf + 1;
  }
  std::string line = bytes.substr(start, bytes.find('\n', start) - start);
  line = line.substr(0, line.find('\x1A'));
  std::string without_cr;
  for (char c : line) {
    if (c != '\r') without_cr.push_back(c);
  }
  return without_cr;
}

void CheckCaption(const std::string& caption, const std::string& bytes, std::size_t index) {
  Check(IsValidUtf8(caption), "caption is not valid UTF-8");
  Check(caption.find_first_of("\r\n\x1A") == std::string::npos, "caption holds a CR, LF or Ctrl-Z");
  const std::optional<std::string> stored = backup::Utf8ToCp1254(caption);
  Check(stored.has_value(), "caption has no Windows-1254 form");
  Check(*stored == StoredLine(bytes, index), "caption is not the line as stored");
}

release::TSetupText ReadInPieces(const std::string& bytes, const std::vector<std::size_t>& sizes) {
  release::TLineReader reader(2);
  std::size_t pos = 0;
  for (std::size_t turn = 0; pos < bytes.size(); ++turn) {
    const std::size_t size = std::min(sizes[turn % sizes.size()], bytes.size() - pos);
    reader.Feed(bytes.data() + pos, size);
    pos += size;
  }
  const bool two_line_ends = std::count(bytes.begin(), bytes.end(), '\n') >= 2;
  Check(reader.Done() == two_line_ends, "reader is done before two line ends, or not after");
  reader.Finish();
  return release::Captions(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t count = std::min<std::size_t>(data[0] % 16, size - 1);
  std::vector<std::size_t> sizes(data + 1, data + 1 + count);
  // Pieces that never move on would feed forever.
  bool any_bytes = false;
  for (std::size_t s : sizes) any_bytes = any_bytes || s != 0;
  if (!any_bytes) sizes.push_back(1);
  const std::string bytes(reinterpret_cast<const char*>(data) + 1 + count, size - 1 - count);

  const release::TSetupText whole = release::ParseSetupText(bytes);
  CheckCaption(whole.Name, bytes, 0);
  CheckCaption(whole.Description, bytes, 1);
  const release::TSetupText pieces = ReadInPieces(bytes, sizes);
  Check(pieces.Name == whole.Name && pieces.Description == whole.Description,
        "pieces read differently from the whole");
  return 0;
}
