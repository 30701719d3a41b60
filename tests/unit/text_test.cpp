// Windows-1254 and UTF-8/UTF-16 conversions.
#include <gtest/gtest.h>

#include "backup/cp1254.h"
#include "case_name.h"
#include "core/utf8.h"

namespace {

struct Cp1254Case {
  const char* bytes;
  const char* utf8;
};

class Cp1254Test : public ::testing::TestWithParam<Cp1254Case> {};

TEST_P(Cp1254Test, DecodesAndEncodesBack) {
  const Cp1254Case& c = GetParam();
  EXPECT_EQ(backup::Cp1254ToUtf8(c.bytes), c.utf8);
  EXPECT_EQ(backup::Utf8ToCp1254(c.utf8).value_or("<none>"), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Letters, Cp1254Test,
    ::testing::Values(Cp1254Case{"abc", "abc"},
                      // ş ğ ı İ ö ç ü and their capitals
                      Cp1254Case{"\xFE\xF0\xFD\xDD\xF6\xE7\xFC", "şğıİöçü"},
                      Cp1254Case{"\xDE\xD0I\xC7\xD6\xDC", "ŞĞIÇÖÜ"},
                      Cp1254Case{"\x80\x85\x93\x94\x9F", "€…“”Ÿ"},
                      // undefined bytes keep their value, as Windows decodes them
                      Cp1254Case{"\x81\x8D\x8E\x8F\x90\x9D\x9E",
                                 "\u0081\u008D\u008E\u008F\u0090\u009D\u009E"},
                      Cp1254Case{"Kur'an ara\xFEt\xFDrma sistemi", "Kur'an araştırma sistemi"}));

TEST(Cp1254, RefusesWhatTheCodePageCannotHold) {
  // Latin-1 letters whose slots hold Turkish ones, other scripts, broken UTF-8.
  for (const char* text : {"\xC3\x90", "\xC3\xBE", "\xC3\xBD", "\xD0\x96", "\xE2\x82", "\xFF"}) {
    EXPECT_FALSE(backup::Utf8ToCp1254(text).has_value()) << text;
  }
}

TEST(Cp1254, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(backup::Utf8ToCp1254(backup::Cp1254ToUtf8(byte)).value_or("<none>"), byte) << b;
  }
}

// Which way a row converts: both, or only from the side whose input is
// ill-formed (its replacement does not convert back to the same input).
enum class Way { Both, FromUtf8, FromUtf16 };

struct ConversionCase {
  const char* name;
  std::string utf8;
  std::u16string utf16;
  Way way;
};

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, Utf8AndUtf16) {
  const ConversionCase& row = GetParam();
  if (row.way != Way::FromUtf16) {
    EXPECT_EQ(core::Utf8ToUtf16(row.utf8), row.utf16);
  }
  if (row.way != Way::FromUtf8) {
    EXPECT_EQ(core::Utf16ToUtf8(row.utf16), row.utf8);
  }
}

#ifdef _WIN32
// The strings of the W functions.
TEST_P(ConversionTest, WidenAndNarrow) {
  const ConversionCase& row = GetParam();
  const std::wstring wide(row.utf16.begin(), row.utf16.end());
  if (row.way != Way::FromUtf16) {
    EXPECT_EQ(core::Widen(row.utf8), wide);
  }
  if (row.way != Way::FromUtf8) {
    EXPECT_EQ(core::Narrow(wide), row.utf8);
  }
}
#endif

// Ill-formed input gives one U+FFFD for every byte (or 16-bit unit) that is
// not part of a well-formed character, and the next character is read from
// the byte after it: a cut-off E2 82 gives two, an overlong E0 80 AF or a
// surrogate encoded in UTF-8 three, a lone surrogate one.
INSTANTIATE_TEST_SUITE_P(
    Rows, ConversionTest,
    ::testing::Values(
        ConversionCase{"ascii", "Zemrid-1 Setup", u"Zemrid-1 Setup", Way::Both},
        ConversionCase{"turkish_letters", "Kurulum Programı: şğıİöçü ŞĞIÇÖÜ",
                       u"Kurulum Programı: şğıİöçü ŞĞIÇÖÜ", Way::Both},
        ConversionCase{"four_byte_character", "<\xF0\x9F\x98\x80>", u"<\U0001F600>", Way::Both},
        ConversionCase{"title_with_dash_and_book", "Zemrid-1 Kurulum Programı – \xF0\x9F\x93\x96",
                       u"Zemrid-1 Kurulum Programı – \U0001F4D6", Way::Both},
        ConversionCase{"lone_high_surrogate", "x\uFFFDy", {u'x', 0xD83D, u'y'}, Way::FromUtf16},
        ConversionCase{"high_surrogate_at_end", "x\uFFFD", {u'x', 0xD800}, Way::FromUtf16},
        ConversionCase{"lone_low_surrogate", "x\uFFFDy", {u'x', 0xDE00, u'y'}, Way::FromUtf16},
        ConversionCase{"surrogates_swapped", "\uFFFD\uFFFD", {0xDE00, 0xD83D}, Way::FromUtf16},
        ConversionCase{"byte_never_in_utf8", "a\xFFz", u"a\uFFFDz", Way::FromUtf8},
        ConversionCase{"overlong_two_bytes", "b\xC0\xAF", u"b\uFFFD\uFFFD", Way::FromUtf8},
        ConversionCase{"overlong_three_bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD",
                       Way::FromUtf8},
        ConversionCase{"cut_off_at_end", "a\xE2\x82", u"a\uFFFD\uFFFD", Way::FromUtf8},
        ConversionCase{"cut_off_before_ascii", "\xE2\x82z", u"\uFFFD\uFFFDz", Way::FromUtf8},
        ConversionCase{"surrogate_in_utf8", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", Way::FromUtf8},
        ConversionCase{"past_unicode", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD",
                       Way::FromUtf8}),
    testing_support::CaseName());

}  // namespace
