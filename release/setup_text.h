// The package text file setup.txt: line 1 is the package name, line 2 its
// description, stored in Windows-1254.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace release {

struct TSetupText {
  std::string Name;         // UTF-8
  std::string Description;  // UTF-8
};

// Reads the first lines of a text as it arrives in pieces, so a file of any
// size is read only as far as needed. Lines end with LF or CR LF; a CR not
// followed by LF is dropped; a Ctrl-Z (byte 26) ends the line and the rest of
// that line up to its LF is skipped.
class TLineReader {
 public:
  explicit TLineReader(std::size_t wanted) : wanted_(wanted) {}

  void Feed(const char* bytes, std::size_t size);
  // Call at the end of the data: a last line without LF counts too.
  void Finish();
  bool Done() const { return lines_.size() >= wanted_; }
  // The lines read, as stored (not decoded); missing lines are empty.
  std::vector<std::string> Lines() const;

 private:
  std::size_t wanted_;
  std::vector<std::string> lines_;
  std::string current_;
  bool started_ = false;   // the current line has had any byte at all
  bool skipping_ = false;  // after a Ctrl-Z, until the LF
};

// The two captions from what a reader of two lines has read, decoded.
TSetupText Captions(const TLineReader& reader);

// The two captions from the whole content of setup.txt.
TSetupText ParseSetupText(const std::string& bytes);

}  // namespace release
