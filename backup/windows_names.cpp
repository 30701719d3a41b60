#include "backup/windows_names.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

#include "core/utf8.h"

namespace backup {
namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The superscripts one, two and three as a name spells them; Windows opens
// COM and LPT with them as ports.
using TSuperscripts = const char* const[3];
constexpr TSuperscripts kUtf8Superscripts = {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
constexpr TSuperscripts kCp1254Superscripts = {"\xB9", "\xB2", "\xB3"};

// One rule for both spellings: everything but the superscripts is ASCII,
// which UTF-8 and Windows-1254 write alike. The text before the first dot,
// without the spaces before it, is the device. CLOCK$ was a device of older
// Windows; COM0 and LPT0 open nothing on current Windows; its naming rules
// reserve them all the same.
bool IsDeviceSpelled(const std::string& name, const TSuperscripts& superscripts) {
  std::string base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::transform(base.begin(), base.end(), base.begin(), AsciiUpper);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"}) {
    if (base == device) return true;
  }
  if (base.compare(0, 3, "COM") != 0 && base.compare(0, 3, "LPT") != 0) return false;
  const std::string port = base.size() > 3 ? base.substr(3) : std::string();
  if (port.size() == 1 && port[0] >= '0' && port[0] <= '9') return true;
  return std::find(std::begin(superscripts), std::end(superscripts), port) !=
         std::end(superscripts);
}

// Latin Extended-A puts each capital just before its small letter, from a
// capital at an even code point in some runs and at an odd one in others.
struct TLetterPairs {
  char32_t first;  // the first capital
  char32_t last;   // the last small letter
};
constexpr TLetterPairs kLetterPairs[] = {
    {0x100, 0x12F},  // Ā-į
    {0x132, 0x137},  // Ĳ-ķ
    {0x139, 0x148},  // Ĺ-ň
    {0x14A, 0x177},  // Ŋ-ŷ
    {0x179, 0x17E},  // Ź-ž
};

// Windows' upper case for Latin-1, Latin Extended-A and the rest of
// Windows-1254, as CompareStringOrdinal folds them. Unicode would also take
// ı to I, µ to Μ and ſ to S; Windows leaves them, İ, ĸ, ŉ and ß alone.
char32_t UpperCase(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;  // à-þ but ÷
  if (c == 0xFF) return 0x178;                               // ÿ
  if (c == 0x192) return 0x191;                              // ƒ
  for (const TLetterPairs& pairs : kLetterPairs) {
    if (c >= pairs.first && c <= pairs.last) return (c - pairs.first) % 2 == 1 ? c - 1 : c;
  }
  return c;
}

}  // namespace

TNameFault NameFault(const std::string& name) {
  if (name.empty()) return TNameFault::Empty;
  if (HasCharacterWindowsRefuses(name)) return TNameFault::RefusedCharacter;
  if (EndsInDotOrSpace(name)) return TNameFault::EndsInDotOrSpace;
  if (IsDeviceName(name)) return TNameFault::DeviceName;
  return TNameFault::None;
}

bool IsPlainName(const std::string& name) { return NameFault(name) == TNameFault::None; }

bool HasCharacterWindowsRefuses(const std::string& name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // strchr would also find the terminating NUL, which is below 0x20 anyway.
    if (byte < 0x20 || std::strchr("<>:\"/\\|?*", c) != nullptr) return true;
  }
  return false;
}

bool EndsInDotOrSpace(const std::string& name) {
  return !name.empty() && (name.back() == '.' || name.back() == ' ');
}

bool IsDeviceName(const std::string& name) { return IsDeviceSpelled(name, kUtf8Superscripts); }

bool IsStoredDeviceName(const std::string& cp1254_name) {
  return IsDeviceSpelled(cp1254_name, kCp1254Superscripts);
}

std::string FoldedName(const std::string& name) {
  std::string folded;
  folded.reserve(name.size());
  std::size_t pos = 0;
  while (pos < name.size()) {
    const std::optional<char32_t> c = core::NextUtf8(name, pos);
    if (!c) {
      folded += name[pos++];  // not UTF-8: compared as it stands
      continue;
    }
    core::AppendUtf8(folded, UpperCase(*c));
  }
  return folded;
}

bool SameName(const std::string& a, const std::string& b) { return FoldedName(a) == FoldedName(b); }

}  // namespace backup
