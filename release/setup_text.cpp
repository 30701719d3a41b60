/*
 * Turns the bytes of setup.txt into two UTF-8 captions. The text may be fed in pieces cut
 * anywhere, because the state of an unfinished line is kept between calls to Feed. Finish must
 * follow the last piece, and Captions then checks the size limit and decodes the first two lines.
 */
#include "release/setup_text.h"

#include "backup/cp1254.h"
#include "backup/exceptions.h"

namespace release {
namespace {

constexpr char kCtrlZ = 26;

}  // namespace

void TLineReader::Feed(const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size && !Done(); ++i) {
    // Ctrl-Z skips bytes without keeping them: the count bounds those too.
    if (++fed_ > kMaxSetupTextSize) {
      too_large_ = true;
      break;
    }
    const char c = bytes[i];
    started_ = true;
    if (c == '\n') {
      lines_.push_back(current_);
      current_.clear();
      started_ = false;
      skipping_ = false;
    } else if (skipping_ || c == '\r') {
      // A CR before LF goes with the LF; a lone CR is dropped.
    } else if (c == kCtrlZ) {
      skipping_ = true;
    } else if (current_.size() == kMaxSetupTextLineSize) {
      // A line of exactly kMaxSetupTextLineSize kept bytes still passes; one more kept byte ends
      // the reading.
      too_large_ = true;
    } else {
      current_.push_back(c);
    }
  }
}

void TLineReader::Finish() {
  if (started_ && !Done() && !too_large_) lines_.push_back(current_);
  current_.clear();
  started_ = false;
}

std::vector<std::string> TLineReader::Lines() const {
  std::vector<std::string> lines = lines_;
  lines.resize(wanted_);
  return lines;
}

TSetupText Captions(const TLineReader& reader) {
  if (reader.TooLarge()) {
    throw backup::EReadError("setup.txt is larger than a package name and description can be");
  }
  std::vector<std::string> lines = reader.Lines();
  // A reader made for fewer lines still gives the two entries indexed below.
  lines.resize(2);
  return {backup::Cp1254ToUtf8(lines[0]), backup::Cp1254ToUtf8(lines[1])};
}

TSetupText ParseSetupText(const std::string& bytes) {
  TLineReader reader(2);
  reader.Feed(bytes.data(), bytes.size());
  reader.Finish();
  return Captions(reader);
}

}  // namespace release
