/*
 * Converts text between Windows-1254 bytes and UTF-8, one character at a time. Both directions
 * work from the same two tables, one for bytes 0x80 to 0x9F and one for the Turkish letters; what
 * neither table covers keeps its numeric value. Decoding accepts every byte, while encoding gives
 * up on the whole text at the first character that has no byte.
 */
#include "backup/cp1254.h"

#include <array>
#include <cstdint>

#include "core/utf8.h"

namespace backup {
namespace {

// Code points of bytes 0x80..0x9F; the undefined ones map to themselves.
constexpr std::array<char32_t, 32> kHigh80 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x008E, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178};

// The six Turkish letters that replace Latin-1 characters.
struct TurkishLetter {
  unsigned char byte;
  char32_t code_point;
};
constexpr std::array<TurkishLetter, 6> kTurkish = {{{0xD0, 0x011E},
                                                    {0xDD, 0x0130},
                                                    {0xDE, 0x015E},
                                                    {0xF0, 0x011F},
                                                    {0xFD, 0x0131},
                                                    {0xFE, 0x015F}}};

char32_t DecodeByte(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHigh80[byte - 0x80];
  for (const TurkishLetter& letter : kTurkish) {
    if (letter.byte == byte) return letter.code_point;
  }
  return byte;
}

// The reverse lookup, with the tables searched before the Latin-1 range. U+011E is found among the
// Turkish letters and gives 0xD0. U+0080 is in neither table and below 0xA0, so it has no byte.
std::optional<unsigned char> EncodeCodePoint(char32_t cp) {
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  for (std::size_t i = 0; i < kHigh80.size(); ++i) {
    if (kHigh80[i] == cp) return static_cast<unsigned char>(0x80 + i);
  }
  for (const TurkishLetter& letter : kTurkish) {
    if (letter.code_point == cp) return letter.byte;
  }
  if (cp >= 0xA0 && cp <= 0xFF) {
    const auto byte = static_cast<unsigned char>(cp);
    // Latin-1 letters whose slot holds a Turkish letter are not in the code page.
    if (DecodeByte(byte) == cp) return byte;
  }
  return std::nullopt;
}

}  // namespace

std::string Cp1254ToUtf8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) core::AppendUtf8(text, DecodeByte(static_cast<unsigned char>(c)));
  return text;
}

std::optional<std::string> Utf8ToCp1254(const std::string& text) {
  std::string bytes;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // NextUtf8 moves pos past the character it read, which is what ends this loop.
    const std::optional<char32_t> cp = core::NextUtf8(text, pos);
    if (!cp) return std::nullopt;
    const std::optional<unsigned char> byte = EncodeCodePoint(*cp);
    if (!byte) return std::nullopt;
    bytes.push_back(static_cast<char>(*byte));
  }
  return bytes;
}

}  // namespace backup
