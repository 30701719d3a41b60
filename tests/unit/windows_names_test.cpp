// Windows' rules for names, one table. Under Windows (Wine) every pair is also
// put to CompareStringOrdinal, so the table cannot drift from the system.
#include "backup/windows_names.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "backup/cp1254.h"
#include "case_name.h"
#include "core/utf8.h"

namespace {

using backup::TNameFault;

// What a row expects: a fault of `a` alone, or whether `a` and `b` are one name.
enum class TExpect { Plain, Empty, RefusedCharacter, EndsInDotOrSpace, DeviceName, Same, Apart };

struct NameCase {
  std::string name;
  std::string a;
  TExpect expect;
  std::string b;  // the other name of a Same or Apart row
};

// Failures show the names, not the row's bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << '"' << c.a << '"';
  if (!c.b.empty()) *os << " and \"" << c.b << '"';
}

NameCase Judged(std::string name, std::string a, TExpect expect) {
  return {std::move(name), std::move(a), expect, std::string()};
}

NameCase Pair(std::string name, std::string a, std::string b, bool same) {
  return {std::move(name), std::move(a), same ? TExpect::Same : TExpect::Apart, std::move(b)};
}

TNameFault FaultOf(TExpect expect) {
  switch (expect) {
    case TExpect::Empty:
      return TNameFault::Empty;
    case TExpect::RefusedCharacter:
      return TNameFault::RefusedCharacter;
    case TExpect::EndsInDotOrSpace:
      return TNameFault::EndsInDotOrSpace;
    case TExpect::DeviceName:
      return TNameFault::DeviceName;
    default:
      return TNameFault::None;
  }
}

#ifdef _WIN32
bool WindowsTakesForOne(const std::string& a, const std::string& b) {
  return CompareStringOrdinal(core::Widen(a).c_str(), -1, core::Widen(b).c_str(), -1, TRUE) ==
         CSTR_EQUAL;
}
#endif

class WindowsNamesTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(WindowsNamesTest, FollowsWindows) {
  const NameCase& c = GetParam();
  if (c.expect == TExpect::Same || c.expect == TExpect::Apart) {
    const bool same = c.expect == TExpect::Same;
    EXPECT_EQ(backup::SameName(c.a, c.b), same);
    EXPECT_EQ(backup::SameName(c.b, c.a), same);
#ifdef _WIN32
    EXPECT_EQ(WindowsTakesForOne(c.a, c.b), same) << "Windows differs from the row";
#endif
    return;
  }
  EXPECT_EQ(backup::NameFault(c.a), FaultOf(c.expect));
  EXPECT_EQ(backup::IsPlainName(c.a), c.expect == TExpect::Plain);
  // The engine judges devices on the stored bytes, before decoding.
  const std::optional<std::string> stored = backup::Utf8ToCp1254(c.a);
  if (stored) {
    EXPECT_EQ(backup::IsStoredDeviceName(*stored), backup::IsDeviceName(c.a));
  }
}

const NameCase kNameCases[] = {
    Judged("Plain", "Zemrid1.exe", TExpect::Plain),
    Judged("TurkishAndSpaces", "çalışma notları.txt", TExpect::Plain),
    Judged("DeleteIsAllowed", "a\177b.zmr", TExpect::Plain),
    Judged("C1ControlIsAllowed", "a\u0081b", TExpect::Plain),
    Judged("LeadingDotAndSpace", " .hidden", TExpect::Plain),
    Judged("DotsInside", "a..b", TExpect::Plain),
    Judged("Empty", "", TExpect::Empty),
    // the characters Windows refuses
    Judged("NulByte", std::string("a\0b", 3), TExpect::RefusedCharacter),
    Judged("Tab", "a\tb", TExpect::RefusedCharacter),
    Judged("UnitSeparator", "a\037b", TExpect::RefusedCharacter),
    Judged("Less", "a<b", TExpect::RefusedCharacter),
    Judged("Greater", "a>b", TExpect::RefusedCharacter),
    Judged("Colon", "a:b", TExpect::RefusedCharacter),
    Judged("Quote", "a\"b", TExpect::RefusedCharacter),
    Judged("Slash", "a/b", TExpect::RefusedCharacter),
    Judged("Backslash", "a\\b", TExpect::RefusedCharacter),
    Judged("Bar", "a|b", TExpect::RefusedCharacter),
    Judged("Question", "a?b", TExpect::RefusedCharacter),
    Judged("Star", "a*b", TExpect::RefusedCharacter),
    // what Windows trims
    Judged("FinalDot", "a.", TExpect::EndsInDotOrSpace),
    Judged("FinalSpace", "a ", TExpect::EndsInDotOrSpace),
    Judged("FinalDotAfterExtension", "a.txt.", TExpect::EndsInDotOrSpace),
    Judged("Dot", ".", TExpect::EndsInDotOrSpace),
    Judged("DotDot", "..", TExpect::EndsInDotOrSpace),
    Judged("DotSpaceDot", ". .", TExpect::EndsInDotOrSpace),
    Judged("DeviceWithFinalDot", "nul.", TExpect::EndsInDotOrSpace),
    // devices, in any case, with any extension, spaces before it
    Judged("Con", "CON", TExpect::DeviceName),
    Judged("NulWithExtension", "nul.txt", TExpect::DeviceName),
    Judged("AuxTwoExtensions", "Aux.tar.gz", TExpect::DeviceName),
    Judged("Prn", "prn", TExpect::DeviceName),
    Judged("Com1", "com1", TExpect::DeviceName),
    Judged("Com9", "COM9.log", TExpect::DeviceName),
    Judged("Com0", "Com0", TExpect::DeviceName),
    Judged("Lpt0", "lpt0.x", TExpect::DeviceName),
    Judged("Lpt9", "LPT9", TExpect::DeviceName),
    Judged("Conin", "conin$.txt", TExpect::DeviceName),
    Judged("Conout", "CONOUT$", TExpect::DeviceName),
    Judged("Clock", "Clock$.dat", TExpect::DeviceName),
    Judged("Com1SpaceExtension", "COM1 .txt", TExpect::DeviceName),
    Judged("ConinSpacesExtension", "CONIN$  .txt", TExpect::DeviceName),
    Judged("ComSuperscriptOne", "com¹.txt", TExpect::DeviceName),
    Judged("ComSuperscriptTwo", "COM²", TExpect::DeviceName),
    Judged("LptSuperscriptThree", "lpt³.log", TExpect::DeviceName),
    Judged("DeviceWithExtensionOutsideCodePage", "nul.Ж", TExpect::DeviceName),
    // look-alikes that are plain names
    Judged("Console", "console.txt", TExpect::Plain),
    Judged("NulInside", "nulx.txt", TExpect::Plain),
    Judged("Com10", "com10.txt", TExpect::Plain),
    Judged("Com00", "com00", TExpect::Plain),
    Judged("LptWithoutDigit", "lpt.txt", TExpect::Plain),
    Judged("ComSuperscriptFour", "COM⁴", TExpect::Plain),
    Judged("ComSuperscriptOneAndMore", "com¹x", TExpect::Plain),
    Judged("ConinWithoutDollar", "conin", TExpect::Plain),
    Judged("ConDollar", "con$.txt", TExpect::Plain),
    Judged("Conout1", "CONOUT$1", TExpect::Plain),
    Judged("ClockWithoutDollar", "clock.txt", TExpect::Plain),
    // case as NTFS compares names
    Pair("AsciiCase", "Fatiha.zmr", "fatiha.ZMR", true),
    Pair("CedillaC", "Ç.txt", "ç.txt", true),
    Pair("TurkishLetters", "şğüöç.txt", "ŞĞÜÖÇ.TXT", true),
    Pair("SmallIIsCapitalI", "i", "I", true),
    Pair("SmallIInAWord", "kible.zmr", "KIBLE.zmr", true),
    Pair("DotlessIIsNotCapitalI", "ı", "I", false),
    Pair("DotlessIIsNotSmallI", "ı", "i", false),
    Pair("DotlessIInAWord", "kıble.zmr", "KIBLE.zmr", false),
    Pair("DottedCapitalIIsNotSmallI", "İnşirah.zmr", "inşirah.zmr", false),
    Pair("DottedCapitalIIsNotCapitalI", "İ", "I", false),
    Pair("DottedCapitalIIsNotDotlessI", "İ", "ı", false),
    Pair("YDiaeresis", "ÿ", "Ÿ", true),
    Pair("MicroSignIsNotGreekCapitalMu", "µ", "Μ", false),
    Pair("MicroSignIsNotGreekSmallMu", "µ", "μ", false),
    Pair("SharpSIsNotCapitalSharpS", "ß", "ẞ", false),
    Pair("SharpSIsNotSs", "ß", "SS", false),
    Pair("Ligature", "œuvre", "ŒUVRE", true),
    Pair("SCaron", "š", "Š", true),
    Pair("ZCaron", "ž", "Ž", true),
    Pair("FHookMeetsItsCapitalOutsideCodePage", "ƒ", "Ƒ", true),
    Pair("LatinOne", "café.txt", "CAFÉ.txt", true),
    Pair("LatinOneOutsideCodePage", "ðýþ", "ÐÝÞ", true),
    Pair("DivisionIsNotMultiplication", "÷", "×", false),
    Pair("AccentIsNotCase", "sure.zmr", "süre.zmr", false),
    Pair("Different", "a.zmr", "b.zmr", false),
    Pair("DeleteIsNoCase", "a\177", "A\177", true),
};

INSTANTIATE_TEST_SUITE_P(Names, WindowsNamesTest, ::testing::ValuesIn(kNameCases),
                         testing_support::CaseName());

#ifdef _WIN32
// Every character the table covers: U+0001-U+017F, the rest of Windows-1254
// and Ƒ, the capital of its ƒ.
std::vector<char32_t> TableCharacters() {
  std::vector<char32_t> characters;
  for (char32_t c = 1; c <= 0x17F; ++c) characters.push_back(c);
  for (int byte = 0x80; byte <= 0x9F; ++byte) {
    const std::string text = backup::Cp1254ToUtf8(std::string(1, static_cast<char>(byte)));
    std::size_t pos = 0;
    const char32_t c = core::NextUtf8(text, pos).value();
    if (c > 0x17F) characters.push_back(c);
  }
  characters.push_back(0x191);
  return characters;
}

TEST(WindowsNames, EveryPairOfTheTableFoldsAsWindowsFolds) {
  const std::vector<char32_t> characters = TableCharacters();
  std::vector<std::string> texts;
  for (const char32_t c : characters) {
    texts.emplace_back();
    core::AppendUtf8(texts.back(), c);
  }
  int differences = 0;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = i; j < texts.size(); ++j) {
      const bool windows = WindowsTakesForOne(texts[i], texts[j]);
      if (backup::SameName(texts[i], texts[j]) != windows && ++differences <= 20) {
        ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(characters[i]) << " and U+"
                      << static_cast<unsigned>(characters[j]) << ": Windows says "
                      << (windows ? "one name" : "two names");
      }
    }
  }
  EXPECT_EQ(differences, 0);
}
#endif

}  // namespace
