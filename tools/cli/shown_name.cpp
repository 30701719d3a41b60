#include "tools/cli/shown_name.h"

#include <cstdio>

namespace cli {
namespace {

std::string Escaped(unsigned code) {
  char text[8];
  std::snprintf(text, sizeof text, "<%02X>", code);
  return text;
}

// text with each control character (and, when escape_lt, each '<') put as
// replace gives it.
template <typename Replace>
std::string Replaced(const std::string& text, bool escape_lt, Replace replace) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
    if (byte < 0x20 || byte == 0x7F || (escape_lt && byte == '<')) {
      shown += replace(byte);
    } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
      // U+0080-U+009F: the C1 controls, which terminals obey too.
      shown += replace(next);
      ++i;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

}  // namespace

std::string ShownName(const std::string& text) { return Replaced(text, true, Escaped); }

std::string WithoutControls(const std::string& text) {
  return Replaced(text, false, [](unsigned) { return std::string("?"); });
}

}  // namespace cli
