// Reading setup.txt: line ends, Ctrl-Z, missing lines and the Turkish code page.
#include "release/setup_text.h"

#include <gtest/gtest.h>

#include "backup/exceptions.h"
#include "case_name.h"
#include "release/setup_text_file.h"
#include "test_support.h"

namespace {

struct TextCase {
  const char* name;
  std::string bytes;
  const char* package;
  const char* description;
};

class SetupTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SetupTextTest, ReadsTheFirstTwoLines) {
  const TextCase& c = GetParam();
  const release::TSetupText text = release::ParseSetupText(c.bytes);
  EXPECT_EQ(text.Name, c.package);
  EXPECT_EQ(text.Description, c.description);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SetupTextTest,
    ::testing::Values(
        TextCase{"CrLf", "Tam paket\r\nA\xE7\xFDklama\r\n", "Tam paket", "Açıklama"},
        TextCase{"Lf", "Tam paket\nA\xE7\xFDklama\n", "Tam paket", "Açıklama"},
        TextCase{"NoFinalLineEnd", "Tam paket\r\nson", "Tam paket", "son"},
        TextCase{"OneLine", "Tek sat\xFDr\r\n", "Tek satır", ""},
        TextCase{"OneLineWithoutEnd", "Tek", "Tek", ""}, TextCase{"Empty", "", "", ""},
        TextCase{"OnlyLineEnds", "\r\n\r\n", "", ""},
        TextCase{"ThreeLines", "bir\r\niki\r\n\xFC\xE7\r\n", "bir", "iki"},
        TextCase{"LoneCrIsDropped", "a\rb\r\nc\rd\r", "ab", "cd"},
        TextCase{"CrCrLf", "a\r\r\nb", "a", "b"},
        TextCase{"CtrlZEndsTheLine", std::string("ad\x1Ahidden\r\nnext"), "ad", "next"},
        TextCase{"CtrlZWithoutLineEnd", std::string("ad\x1Arest"), "ad", ""},
        TextCase{"CtrlZInSecondLine", std::string("a\r\nb\x1A\x1A\r\nc"), "a", "b"},
        TextCase{"TurkishLetters", "\xDE\xDD\xD0\r\n\xFE\xFD\xF0\xF6\xE7\xFC", "ŞİĞ", "şığöçü"}),
    testing_support::CaseName());

// Lines up to the cap are read whole; one past it, or a text that never
// completes its lines within the file cap (Ctrl-Z skips without keeping),
// is refused rather than held in memory.
TEST(SetupText, LinesAndTheTextAreBounded) {
  const std::string longest(release::kMaxSetupTextLineSize, 'x');
  const release::TSetupText text = release::ParseSetupText(longest + "\r\n" + longest);
  EXPECT_EQ(text.Name, longest);
  EXPECT_EQ(text.Description, longest);
  EXPECT_THROW(release::ParseSetupText("a\r\n" + longest + "y"), backup::EReadError);
  EXPECT_THROW(release::ParseSetupText("\x1A" + std::string(release::kMaxSetupTextSize, 'z')),
               backup::EReadError);
  // What follows the two lines is never read, however large.
  EXPECT_EQ(release::ParseSetupText("a\r\nb\r\n" + std::string(2 * release::kMaxSetupTextSize, 'z'))
                .Description,
            "b");
}

TEST(SetupText, ReadingStopsOnceTheLinesAreComplete) {
  release::TLineReader reader(2);
  const std::string first = "one\r\ntw";
  reader.Feed(first.data(), first.size());
  EXPECT_FALSE(reader.Done());
  const std::string second = "o\r\nthree";
  reader.Feed(second.data(), second.size());
  EXPECT_TRUE(reader.Done());
  EXPECT_EQ(reader.Lines(), (std::vector<std::string>{"one", "two"}));
}

}  // namespace

// The file as setup.exe and setuparc verify read it: pieces of 64 KB, lines
// longer than a piece, and a missing file named in the error.
TEST(SetupTextFile, ReadsTheCaptionsAcrossPieces) {
  testing_support::TempDir dir;
  const std::string long_name(100 * 1024, 'a');
  testing_support::WriteFileBytes(dir.Path("setup.txt"),
                                  long_name + "\r\nA\xE7\xFDklama\r\n" + std::string(1 << 20, 'z'));
  const release::TSetupText text = release::ReadSetupTextFile(dir.Path("setup.txt"));
  EXPECT_EQ(text.Name, long_name);
  EXPECT_EQ(text.Description, "Açıklama");
  EXPECT_THROW(release::ReadSetupTextFile(dir.Path("missing.txt")), backup::EFOpenError);
}

// A file that would be read without end is refused: past the cap when it
// is read as the setup program reads it, at once when it must be a plain file.
TEST(SetupTextFile, EndlessOrOddFilesAreRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "no endless device file by a plain path here";
#else
  EXPECT_THROW(release::ReadSetupTextFile("/dev/zero"), backup::EReadError);
  EXPECT_THROW(release::ReadSetupTextFile("/dev/zero", backup::TFileMode::fmOpenReadPlainFile),
               backup::EFOpenError);
#endif
}
