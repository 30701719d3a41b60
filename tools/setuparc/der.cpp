/*
 * Walks a run of encoded elements from front to back. The Next without a tag parses one header,
 * checks it against the bytes left and moves rest_ past the element; the other two readers build
 * on it. Nothing is copied: the views in an element point into the caller's bytes, which must
 * outlive them.
 */
#include "der.h"

#include <cstddef>

namespace setuparc {

TDerElement TDerReader::Next(const char* what) {
  const auto fail = [what](const char* why) -> EDerError {
    return EDerError(std::string(what) + ": " + why);
  };
  if (rest_.size() < 2) throw fail("the bytes end before it");
  const unsigned char tag = static_cast<unsigned char>(rest_[0]);
  if ((tag & 0x1F) == 0x1F) throw fail("a tag of more than one byte");
  const unsigned char first = static_cast<unsigned char>(rest_[1]);
  std::size_t header = 2;
  std::size_t length = first;
  if (first == 0x80) throw fail("an indefinite length, which DER does not use");
  if (first > 0x80) {
    const std::size_t bytes = first & 0x7F;
    if (bytes > 4) throw fail("a length of more than four bytes");
    // header is at most rest_.size() here, so the unsigned subtraction cannot wrap.
    if (rest_.size() - header < bytes) throw fail("the bytes end within its length");
    length = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
      // The high byte comes first: the length bytes 82 01 0A give 0x010A, 266 bytes of content.
      length = (length << 8) | static_cast<unsigned char>(rest_[header + i]);
    }
    header += bytes;
  }
  if (rest_.size() - header < length) throw fail("the bytes end before it does");
  TDerElement element;
  element.Tag = tag;
  element.Content = rest_.substr(header, length);
  element.Encoding = rest_.substr(0, header + length);
  rest_.remove_prefix(header + length);
  return element;
}

TDerElement TDerReader::Next(unsigned char tag, const char* what) {
  const TDerElement element = Next(what);
  // rest_ has already moved past the element when its tag turns out wrong, unlike in NextIf, which
  // looks before it reads.
  if (element.Tag != tag) throw EDerError(std::string(what) + ": not where it should be");
  return element;
}

std::optional<TDerElement> TDerReader::NextIf(unsigned char tag, const char* what) {
  if (rest_.empty() || static_cast<unsigned char>(rest_[0]) != tag) return std::nullopt;
  return Next(what);
}

void TDerReader::ExpectEnd(const char* what) const {
  if (!rest_.empty()) throw EDerError(std::string(what) + ": more follows where it should end");
}

std::string_view IntegerValue(std::string_view content) {
  if (content.empty()) throw EDerError("an integer without a byte");
  while (content.size() > 1) {
    const unsigned char lead = static_cast<unsigned char>(content[0]);
    const unsigned char next = static_cast<unsigned char>(content[1]);
    // 00 7F becomes 7F, while 00 80 keeps its zero, as 80 alone would be negative; FF 80 becomes
    // 80. The last byte stays, so zero is still one byte.
    if ((lead == 0x00 && next < 0x80) || (lead == 0xFF && next >= 0x80)) {
      content.remove_prefix(1);
    } else {
      break;
    }
  }
  return content;
}

}  // namespace setuparc
