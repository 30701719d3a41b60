// The package text file setup.txt: line 1 is the package name, line 2 its
// description, stored in Windows-1254.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace release {

// What is read of setup.txt is bounded, wherever it comes from: dist writes
// two short lines, and a caption longer than this is no release's.
inline constexpr std::size_t kMaxSetupTextSize = 1 << 20;
inline constexpr std::size_t kMaxSetupTextLineSize = 256 * 1024;

struct TSetupText {
  std::string Name;         // UTF-8
  std::string Description;  // UTF-8
};

// Reads the first lines of a text as it arrives in pieces, so a file of any
// size is read only as far as needed. Lines end with LF or CR LF; a CR not
// followed by LF is dropped; a Ctrl-Z (byte 26) ends the line and the rest of
// that line up to its LF is skipped. A wanted line longer than
// kMaxSetupTextLineSize, or more than kMaxSetupTextSize bytes before the
// lines are complete, makes the text too large: nothing more is taken.
class TLineReader {
 public:
  explicit TLineReader(std::size_t wanted) : wanted_(wanted) {}

  void Feed(const char* bytes, std::size_t size);
  // Call at the end of the data: a last line without LF counts too.
  void Finish();
  bool Done() const { return too_large_ || lines_.size() >= wanted_; }
  bool TooLarge() const { return too_large_; }
  // The lines read, as stored (not decoded); missing lines are empty.
  std::vector<std::string> Lines() const;

 private:
  std::size_t wanted_;
  std::vector<std::string> lines_;
  std::string current_;
  bool started_ = false;   // the current line has had any byte at all
  bool skipping_ = false;  // after a Ctrl-Z, until the LF
  bool too_large_ = false;
  std::size_t fed_ = 0;
};

// The two captions from what a reader of two lines has read, decoded.
// Throws backup::EReadError when the text was too large.
TSetupText Captions(const TLineReader& reader);

// The two captions from the whole content of setup.txt; throws as Captions.
TSetupText ParseSetupText(const std::string& bytes);

}  // namespace release
