/*
 * Converts between UTF-8 and UTF-16 one code point at a time. ToUtf16 decodes with NextUtf8 and
 * splits what lies above U+FFFF into surrogate pairs; FromUtf16 joins the pairs and encodes with
 * AppendUtf8. The public functions only choose the string type for these two templates. Neither
 * direction reports an error, so a caller can't tell replaced input from a U+FFFD that was already
 * in the text.
 */
#include "core/utf8.h"

namespace core {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }
bool IsHighSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDBFF; }
bool IsLowSurrogate(char32_t cp) { return cp >= 0xDC00 && cp <= 0xDFFF; }

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Over both wide string types, so that Widen and Utf8ToUtf16 are one code.
template <class Wide>
Wide ToUtf16(const std::string& text) {
  using Unit = typename Wide::value_type;
  Wide out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::optional<char32_t> cp = NextUtf8(text, pos);
    if (!cp) {
      // NextUtf8 left pos where it was, so step over one byte here; otherwise the loop would never
      // end.
      ++pos;
      cp = kReplacement;
    }
    if (*cp >= 0x10000) {
      // The 20 bits left are split in two halves of ten: U+1F600 gives v = 0xF600, hence 0xD83D
      // and 0xDE00.
      const char32_t v = *cp - 0x10000;
      out.push_back(static_cast<Unit>(0xD800 + (v >> 10)));
      out.push_back(static_cast<Unit>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<Unit>(*cp));
    }
  }
  return out;
}

template <class Wide>
std::string FromUtf16(const Wide& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = static_cast<char16_t>(text[i]);
    if (IsHighSurrogate(cp) && i + 1 < text.size() &&
        IsLowSurrogate(static_cast<char16_t>(text[i + 1]))) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    AppendUtf8(out, cp);  // a lone surrogate becomes U+FFFD there
  }
  return out;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || IsSurrogate(cp)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::optional<char32_t> NextUtf8(const std::string& text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  char32_t cp = 0;
  // The smallest value that needs this many bytes: C0 80 decodes to 0, below 0x80, and is refused
  // as overlong.
  char32_t minimum = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, cp = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, cp = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  // Checked before the loop, so a sequence cut off by the end of the text is never read past it.
  if (text.size() - pos < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!IsContinuation(byte)) return std::nullopt;
    cp = (cp << 6) | (byte & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are not UTF-8.
  if (cp < minimum || cp > 0x10FFFF || IsSurrogate(cp)) return std::nullopt;
  // pos moves only after every check has passed, because ToUtf16 resumes from the unchanged
  // position after a failure.
  pos += length;
  return cp;
}

std::u16string Utf8ToUtf16(const std::string& text) { return ToUtf16<std::u16string>(text); }

std::string Utf16ToUtf8(const std::u16string& text) { return FromUtf16(text); }

#ifdef _WIN32
std::wstring Widen(const std::string& text) { return ToUtf16<std::wstring>(text); }

std::string Narrow(const std::wstring& text) { return FromUtf16(text); }
#endif

}  // namespace core
