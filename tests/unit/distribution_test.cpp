// The names of a distribution as Windows compares them, and the names the
// installation would not restore.
#include "tools/setuparc/distribution.h"

#include <gtest/gtest.h>

#include "case_name.h"
#include "release/setup_text.h"

namespace {

struct PairCase {
  std::string name;
  std::string a;
  std::string b;
  bool same;
};

class FoldedNameTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(FoldedNameTest, NamesWindowsTakesForOneFile) {
  const PairCase& c = GetParam();
  // A pair that collides is reported as one entry, not as two names, hence 1 and not 2.
  EXPECT_EQ(setuparc::CollidingNames({c.a, c.b}).size(), c.same ? 1u : 0u) << c.a << " / " << c.b;
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, FoldedNameTest,
    // How each character folds is windows_names_test's table.
    ::testing::Values(PairCase{"AsciiCase", "Fatiha.zmr", "fatiha.ZMR", true},
                      PairCase{"TurkishLetters", "şğüöç.txt", "ŞĞÜÖÇ.TXT", true},
                      PairCase{"DotlessIStaysApart", "kıble.zmr", "KIBLE.zmr", false},
                      PairCase{"Different", "a.zmr", "b.zmr", false}),
    testing_support::CaseName());

struct NameCase {
  std::string name;
  std::string file;
  // Whether the file goes into the program folder. Some names are refused there alone: _CALISMA is
  // refused with true, _calisma accepted with false.
  bool program_folder;
  bool refused;
};

class RefusedNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(RefusedNameTest, NamesTheInstallationWouldNotRestore) {
  const NameCase& c = GetParam();
  // WhyNameRefused returns the reason, empty when the name is accepted. Only its presence is
  // checked, not its words.
  EXPECT_EQ(!setuparc::WhyNameRefused(c.file, c.program_folder).empty(), c.refused) << c.file;
}

// A device name is refused with an extension and even with a space before the dot. The delete
// character is written in octal because a hex escape takes every hex digit after it: \x7Fb would
// be read as one number.
INSTANTIATE_TEST_SUITE_P(
    Names, RefusedNameTest,
    ::testing::Values(NameCase{"Plain", "Zemrid1.exe", true, false},
                      NameCase{"TurkishAndSpaces", "çalışma notları.txt", false, false},
                      NameCase{"Device", "nul.zmr", false, true},
                      NameCase{"DeviceWithSpace", "COM1 .txt", false, true},
                      NameCase{"TrailingDot", "a.", false, true},
                      NameCase{"TrailingSpace", "a ", false, true},
                      NameCase{"DeleteCharacter", "a\177b.zmr", false, false},
                      NameCase{"Empty", "", false, true},  // its last character was read once
                      NameCase{"Colon", "a:b", false, true},
                      NameCase{"Backslash", "a\\b", false, true},
                      NameCase{"OutsideTheCodePage", "Ж.txt", false, true},
                      NameCase{"DataFolderNameInProgramFolder", "_zemriddata", true, true},
                      NameCase{"WorkingFolderNameInProgramFolder", "_CALISMA", true, true},
                      NameCase{"WorkingFolderNameAmongData", "_calisma", false, false},
                      // The uninstaller lives elsewhere: its name is a program file's like any.
                      NameCase{"UninstallerNameInProgramFolder", "kaldir.exe", true, false}),
    testing_support::CaseName());

TEST(Distribution, MissingProgramFilesInAnyCase) {
  // Neither name given comes back as missing, though one is in capitals. The missing one is
  // returned in the spelling of the function's own list.
  EXPECT_EQ(setuparc::MissingProgramFiles({"ZEMRID1.EXE", "OkuBeni.rtf"}),
            std::vector<std::string>{"zemrid1.chm"});
}

TEST(Distribution, SetupTextIsTwoCodePageLinesWithCrLf) {
  // The text goes in as UTF-8 and comes out in Windows-1254, where ç is E7 and ı is FD, one byte
  // each. The second line ends with CR LF as well.
  EXPECT_EQ(setuparc::SetupTextBytes("Tam paket", "Açıklama"), "Tam paket\r\nA\xE7\xFDklama\r\n");
  EXPECT_FALSE(setuparc::WhyTextRefused("iki\nsatır").empty());
  // 0x1A is the old DOS end-of-file mark, refused although it is a single byte in the code page.
  // The Cyrillic text below is refused because Windows-1254 has no such letters.
  EXPECT_FALSE(setuparc::WhyTextRefused(std::string("a\x1A", 2)).empty());
  EXPECT_FALSE(setuparc::WhyTextRefused("Пакет").empty());
  EXPECT_TRUE(setuparc::WhyTextRefused("Türkçe paket").empty());
}

struct TextCase {
  std::string name;
  std::string text;
  std::string refused;  // what the refusal says; empty: the text is taken
};

class SetupTextLineTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SetupTextLineTest, TakesOnlyWhatSetupExeReads) {
  const std::string why = setuparc::WhyTextRefused(GetParam().text);
  if (GetParam().refused.empty()) {
    // Compared with "" and not tested with empty(), so a failure prints the reason given.
    EXPECT_EQ(why, "");
  } else {
    EXPECT_NE(why.find(GetParam().refused), std::string::npos) << why;
  }
}

// A line is measured as stored, in Windows-1254: "ş" is two bytes of UTF-8
// and one there.
INSTANTIATE_TEST_SUITE_P(
    Lines, SetupTextLineTest,
    ::testing::Values(
        TextCase{"AtTheLineBound", std::string(release::kMaxSetupTextLineSize, 'a'), ""},
        TextCase{"OneByteLonger", std::string(release::kMaxSetupTextLineSize + 1, 'a'),
                 "longer than setup.exe reads a line (262144 bytes in Windows-1254)"},
        TextCase{"BoundInTheCodePage",
                 [] {
                   // As many letters as the line may have bytes. In UTF-8 that is twice the bound,
                   // so a check made before the conversion would refuse this text.
                   std::string text;
                   for (std::size_t i = 0; i < release::kMaxSetupTextLineSize; ++i) text += "ş";
                   return text;
                 }(),
                 ""},
        TextCase{"LineBreak", "iki\nsatır", "line break"}),
    testing_support::CaseName());

}  // namespace
