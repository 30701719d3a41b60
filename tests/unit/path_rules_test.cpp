// Where stored names land, and the path arithmetic around it.
#include "backup/path_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "case_name.h"

namespace {

using backup::kPathDelim;

// Expected paths are written with '/'; the platform's delimiter replaces it.
std::string Native(std::string path) {
  // Each '/' is replaced, so a path that must keep one cannot go through here whole. Where
  // kPathDelim is '/' itself, the text comes back unchanged.
  std::replace(path.begin(), path.end(), '/', kPathDelim);
  return path;
}

// One stored name and the path it must give. The stored text is raw bytes in Windows-1254, while
// the expected text is UTF-8: the byte FE comes out as ş, F0 as ğ and FC as ü.
struct TargetCase {
  // A C string ends at its first NUL, so names holding one cannot be rows here and have a test of
  // their own, NulBytesAreRefused.
  const char* stored;
  bool full_path;
  const char* expected;  // relative to the destination; nullptr: refused
};

class TargetPathTest : public ::testing::TestWithParam<TargetCase> {};

// The whole target is compared, not just its beginning, so a wrong folder below the destination
// fails as surely as a path outside it.
TEST_P(TargetPathTest, StaysInsideTheDestination) {
  const TargetCase& c = GetParam();
  const std::string dest = Native("/dest/");
  const auto target = backup::TargetPath(dest, std::string(c.stored), c.full_path);
  if (c.expected == nullptr) {
    // The streamed *target is evaluated only when the expectation fails, which is when target
    // holds a value, so an empty optional is not dereferenced.
    EXPECT_FALSE(target.has_value()) << *target;
  } else {
    // ASSERT leaves the test here when there is no target; with EXPECT the next line would
    // dereference an empty optional.
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(*target, dest + Native(c.expected));
  }
}

// With full_path, the first three bytes go and the rest is kept: "C:\data\a\b.txt" gives
// data/a/b.txt. Without it, only what follows the last '\', '/' or drive colon stays, so "C:x.txt"
// gives x.txt, not the ".txt" that cutting three bytes would leave. An empty part in the middle is
// kept, an empty file name is refused. These rows have no name generator, so googletest numbers
// them, and a row added in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Names, TargetPathTest,
    ::testing::Values(
        TargetCase{"C:\\a.txt", false, "a.txt"}, TargetCase{"C:\\a.txt", true, "a.txt"},
        TargetCase{"C:\\data\\a\\b.txt", false, "b.txt"},
        TargetCase{"C:\\data\\a\\b.txt", true, "data/a/b.txt"},
        // the drive prefix is three bytes, whatever they are
        TargetCase{"xyzdata\\b.txt", true, "data/b.txt"}, TargetCase{"C:x.txt", false, "x.txt"},
        TargetCase{"C:\\a/b.txt", false, "b.txt"},
        TargetCase{"C:\\\xFEiir\\\xF0\xFCzel.txt", true, "şiir/ğüzel.txt"},
        TargetCase{"C:\\a\\\\b.txt", true, "a//b.txt"},
        // names that would leave the destination
        TargetCase{"C:\\..\\evil.txt", true, nullptr},
        TargetCase{"C:\\a\\..\\..\\evil.txt", true, nullptr},
        TargetCase{"C:\\a/../../evil.txt", true, nullptr}, TargetCase{"C:\\..", true, nullptr},
        TargetCase{"C:\\a\\..", false, nullptr}, TargetCase{"C:\\a\\.", false, nullptr},
        TargetCase{"C:\\a\\", false, nullptr}, TargetCase{"C:\\a\\", true, nullptr},
        TargetCase{"C:\\", true, nullptr}, TargetCase{"C:", true, nullptr},
        TargetCase{"..", false, nullptr}, TargetCase{"C:\\a\\...\\x", true, nullptr},
        TargetCase{"C:\\a\\. .\\x", true, nullptr}, TargetCase{"C:\\D:\\evil.txt", true, nullptr},
        TargetCase{"C:\\a\\b.txt:stream", true, nullptr}));

// Names Windows would open as a device or trim are refused wherever the part
// is kept, on every system alike.
struct KeptPartCase {
  // This names the case in the test output through CaseName(). Googletest accepts only letters,
  // digits and underscores there, and no two names alike in one suite.
  const char* name;
  std::string stored;
  // The file name is kept in all three modes, so a bad one makes all three flags false. A bad
  // folder with a good file name leaves only this flag true.
  bool flat_ok;  // only the file name is kept
  bool full_ok;  // the folders below the drive prefix are kept too
  bool bare_ok;  // no destination: every part is kept
};

class KeptPartTest : public ::testing::TestWithParam<KeptPartCase> {};

// Only acceptance is checked here; the text of the targets is TargetPathTest's part. EXPECT rather
// than ASSERT lets one run report all three modes.
TEST_P(KeptPartTest, RefusedWhereverKept) {
  const KeptPartCase& c = GetParam();
  const std::string dest = Native("/dest/");
  EXPECT_EQ(backup::TargetPath(dest, c.stored, false).has_value(), c.flat_ok);
  EXPECT_EQ(backup::TargetPath(dest, c.stored, true).has_value(), c.full_ok);
  // The flag's value does not matter with an empty destination:
  // WithoutDestinationTheStoredPathIsTheTarget gets the same path for both.
  EXPECT_EQ(backup::TargetPath("", c.stored, false).has_value(), c.bare_ok);
}

// A device is recognised by the text before the first dot, less its final spaces: "prn.tar.gz"
// gives prn and "COM1 .txt" gives COM1, both refused, while "com10.txt" gives com10, a plain name.
// When adding bytes as \x escapes, mind that the escape takes in every hex digit after it, so a
// letter from a to f directly behind one needs a split literal.
INSTANTIATE_TEST_SUITE_P(
    Names, KeptPartTest,
    ::testing::Values(
        // devices, with or without an extension, in any case
        KeptPartCase{"Nul", "C:\\d\\nul.txt", false, false, false},
        KeptPartCase{"Lpt9", "C:\\d\\LPT9.log", false, false, false},
        KeptPartCase{"Aux", "C:\\d\\aux.zmr", false, false, false},
        KeptPartCase{"Con", "C:\\d\\Con", false, false, false},
        KeptPartCase{"Prn", "C:\\d\\prn.tar.gz", false, false, false},
        KeptPartCase{"Com1", "C:\\d\\com1", false, false, false},
        KeptPartCase{"Com9", "C:\\d\\COM9.txt", false, false, false},
        KeptPartCase{"Lpt1", "C:\\d\\lpt1.txt", false, false, false},
        KeptPartCase{"ConinLower", "C:\\d\\conin$.txt", false, false, false},
        KeptPartCase{"Conout", "C:\\d\\CONOUT$", false, false, false},
        KeptPartCase{"ConoutMixedCase", "C:\\d\\ConOut$.log", false, false, false},
        KeptPartCase{"ClockDollar", "C:\\d\\Clock$", false, false, false},
        KeptPartCase{"ClockExt", "C:\\d\\CLOCK$.dat", false, false, false},
        KeptPartCase{"Com0", "C:\\d\\com0", false, false, false},
        KeptPartCase{"Lpt0Ext", "C:\\d\\lpt0.x", false, false, false},
        // Windows also reads spaces before the extension as part of the device
        KeptPartCase{"Com1SpaceExt", "C:\\d\\COM1 .txt", false, false, false},
        KeptPartCase{"ConSpaceExt", "C:\\d\\con .txt", false, false, false},
        KeptPartCase{"Com0SpaceExt", "C:\\d\\COM0 .log", false, false, false},
        KeptPartCase{"ConinSpacesExt", "C:\\d\\CONIN$  .txt", false, false, false},
        KeptPartCase{"ClockSpaceExt", "C:\\d\\clock$ .txt", false, false, false},
        // the superscript digits as Windows-1254 bytes
        KeptPartCase{"ComSuperscriptOne", "C:\\d\\com\xB9.txt", false, false, false},
        KeptPartCase{"ComSuperscriptTwo", "C:\\d\\COM\xB2", false, false, false},
        KeptPartCase{"LptSuperscriptThree", "C:\\d\\lpt\xB3.log", false, false, false},
        // names Windows trims
        KeptPartCase{"FinalDot", "C:\\d\\a.", false, false, false},
        KeptPartCase{"FinalSpace", "C:\\d\\b ", false, false, false},
        KeptPartCase{"FinalDotAfterExtension", "C:\\d\\a.txt.", false, false, false},
        // the same as folders: kept only with full paths or without a destination
        KeptPartCase{"DeviceFolder", "C:\\nul\\a.txt", true, false, false},
        KeptPartCase{"DeviceFolderWithExtension", "C:\\d\\Aux.dir\\a.txt", true, false, false},
        KeptPartCase{"ConoutFolder", "C:\\conout$\\a.txt", true, false, false},
        KeptPartCase{"Lpt0Folder", "C:\\d\\LPT0.dir\\a.txt", true, false, false},
        KeptPartCase{"FolderFinalDot", "C:\\a.\\b.txt", true, false, false},
        KeptPartCase{"FolderFinalSpace", "C:\\b \\c.txt", true, false, false},
        // look-alikes that are plain names
        KeptPartCase{"Console", "C:\\d\\console.txt", true, true, true},
        KeptPartCase{"NulInside", "C:\\d\\nulx.txt", true, true, true},
        KeptPartCase{"Com10", "C:\\d\\com10.txt", true, true, true},
        KeptPartCase{"LptWithoutDigit", "C:\\d\\lpt.txt", true, true, true},
        KeptPartCase{"ClockWord", "C:\\d\\clock", true, true, true},
        KeptPartCase{"ClockWithoutDollar", "C:\\d\\clock.txt", true, true, true},
        KeptPartCase{"Conin", "C:\\d\\conin", true, true, true},
        KeptPartCase{"ConinDollarInside", "C:\\d\\conin$x.txt", true, true, true},
        KeptPartCase{"Conout1", "C:\\d\\CONOUT$1", true, true, true},
        KeptPartCase{"Com00", "C:\\d\\com00.txt", true, true, true},
        KeptPartCase{"ConDollar", "C:\\d\\con$.txt", true, true, true},
        KeptPartCase{"Auxiliary", "C:\\auxiliary\\aux_.txt", true, true, true},
        KeptPartCase{"LeadingDotAndSpace", "C:\\ d\\.hidden", true, true, true},
        KeptPartCase{"DotsInside", "C:\\d\\a..b", true, true, true}),
    testing_support::CaseName());

// Only the destination goes through Native. With '\' as the delimiter the expected text is
// "\dest\a/b.txt", and converting all of it would ask for a backslash that the stored name does
// not have.
TEST(TargetPath, SlashesOfStoredNamesSeparateFoldersAsTheyStand) {
  // Both systems take '/' between folders, so it is kept as stored.
  EXPECT_EQ(backup::TargetPath(Native("/dest/"), "C:\\a/b.txt", true),
            Native("/dest/") + "a/b.txt");
}

// The explicit lengths matter: built from the bare literal, the string would end before the NUL as
// "C:\a", and the test would no longer reach the refusal.
TEST(TargetPath, NulBytesAreRefused) {
  EXPECT_FALSE(backup::TargetPath(Native("/dest/"), std::string("C:\\a\0/../x", 11), true));
  EXPECT_FALSE(backup::TargetPath(Native("/dest/"), std::string("C:\\a\0.txt", 9), false));
}

// The drive prefix stays and only the backslashes change to the platform's delimiter. A ".." part
// is refused here too, though there is no destination to leave.
TEST(TargetPath, WithoutDestinationTheStoredPathIsTheTarget) {
  EXPECT_EQ(backup::TargetPath("", "C:\\data\\a.txt", false), Native("C:/data/a.txt"));
  EXPECT_EQ(backup::TargetPath("", "C:\\data\\a.txt", true), Native("C:/data/a.txt"));
  EXPECT_FALSE(backup::TargetPath("", "C:\\data\\..\\a.txt", true).has_value());
}

TEST(PathRules, FinalDelimiter) {
  // Empty stays empty: a delimiter added here would turn "no folder" into the root.
  EXPECT_EQ(backup::IncludeTrailingDelimiter(""), "");
  EXPECT_EQ(backup::IncludeTrailingDelimiter(Native("/x")), Native("/x/"));
  // A delimiter already there is not doubled, so the call can be repeated without harm.
  EXPECT_EQ(backup::IncludeTrailingDelimiter(Native("/x/")), Native("/x/"));
  EXPECT_EQ(backup::ExcludeTrailingDelimiter(Native("/x/")), Native("/x"));
}

// The new extension is given with its dot.
struct ExtCase {
  const char* path;
  const char* ext;
  const char* expected;
};

class ChangeFileExtTest : public ::testing::TestWithParam<ExtCase> {};

// The search for the old extension must not pass the last delimiter: in "/d.x/setup" the only dot
// belongs to the folder, so ".002" is appended. Cutting at that dot would give "/d.002".
TEST_P(ChangeFileExtTest, ReplacesOnlyTheFileNamesExtension) {
  const ExtCase& c = GetParam();
  EXPECT_EQ(backup::ChangeFileExt(Native(c.path), c.ext), Native(c.expected));
}

// Only the last extension goes: "/d/a.b.c" with ".010" keeps ".b" and becomes "/d/a.b.010".
INSTANTIATE_TEST_SUITE_P(Volumes, ChangeFileExtTest,
                         ::testing::Values(ExtCase{"/d/setup.0", ".002", "/d/setup.002"},
                                           ExtCase{"/d/setup.002", ".003", "/d/setup.003"},
                                           ExtCase{"/d/setup", ".002", "/d/setup.002"},
                                           ExtCase{"/d.x/setup", ".002", "/d.x/setup.002"},
                                           ExtCase{"/d/a.b.c", ".010", "/d/a.b.010"}));

// Folder and file name can be joined again without adding anything: "/d/e/" and "f.txt" give the
// path back, and so do the empty folder and "f.txt".
TEST(PathRules, ExtractFilePathKeepsTheDelimiter) {
  EXPECT_EQ(backup::ExtractFilePath(Native("/d/e/f.txt")), Native("/d/e/"));
  EXPECT_EQ(backup::ExtractFilePath("f.txt"), "");
}

}  // namespace
