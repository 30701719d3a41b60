// Windows-1254 and UTF-8/UTF-16 conversions.
#include <gtest/gtest.h>

#include "backup/cp1254.h"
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

TEST(Utf16, ConvertsBothWays) {
  const std::string text = "Zemrid-1 Kurulum Programı – \xF0\x9F\x93\x96";
  const std::u16string wide = core::Utf8ToUtf16(text);
  EXPECT_EQ(wide, u"Zemrid-1 Kurulum Programı – \U0001F4D6");
  EXPECT_EQ(core::Utf16ToUtf8(wide), text);
}

TEST(Utf16, IllFormedInputBecomesReplacementCharacters) {
  EXPECT_EQ(core::Utf8ToUtf16("a\xFF"
                              "b\xC0\xAF"),
            u"a\uFFFDb\uFFFD\uFFFD");
  EXPECT_EQ(core::Utf16ToUtf8(std::u16string(u"x") + char16_t(0xD800) + u"y"), "x\uFFFDy");
}

}  // namespace
