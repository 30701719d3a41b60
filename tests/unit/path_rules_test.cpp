// Where stored names land, and the path arithmetic around it.
#include <gtest/gtest.h>

#include <algorithm>

#include "path_rules.h"

namespace {

using backup::kPathDelim;

// Expected paths are written with '/'; the platform's delimiter replaces it.
std::string Native(std::string path) {
  std::replace(path.begin(), path.end(), '/', kPathDelim);
  return path;
}

struct TargetCase {
  const char* stored;
  bool full_path;
  const char* expected;  // relative to the destination; nullptr: refused
};

class TargetPathTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetPathTest, StaysInsideTheDestination) {
  const TargetCase& c = GetParam();
  const std::string dest = Native("/dest/");
  const auto target = backup::TargetPath(dest, std::string(c.stored), c.full_path);
  if (c.expected == nullptr) {
    EXPECT_FALSE(target.has_value()) << *target;
  } else {
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(*target, dest + Native(c.expected));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, TargetPathTest,
    ::testing::Values(
        TargetCase{"C:\\a.txt", false, "a.txt"}, TargetCase{"C:\\a.txt", true, "a.txt"},
        TargetCase{"C:\\data\\a\\b.txt", false, "b.txt"},
        TargetCase{"C:\\data\\a\\b.txt", true, "data/a/b.txt"},
        // the drive prefix is three bytes, whatever they are
        TargetCase{"xyzdata\\b.txt", true, "data/b.txt"},
        TargetCase{"C:x.txt", false, "x.txt"}, TargetCase{"C:\\a/b.txt", false, "b.txt"},
        TargetCase{"C:\\\xFEiir\\\xF0\xFCzel.txt", true, "şiir/ğüzel.txt"},
        TargetCase{"C:\\a\\\\b.txt", true, "a//b.txt"},
        // names that would leave the destination
        TargetCase{"C:\\..\\evil.txt", true, nullptr},
        TargetCase{"C:\\a\\..\\..\\evil.txt", true, nullptr},
        TargetCase{"C:\\a/../../evil.txt", true, nullptr},
        TargetCase{"C:\\..", true, nullptr}, TargetCase{"C:\\a\\..", false, nullptr},
        TargetCase{"C:\\a\\.", false, nullptr}, TargetCase{"C:\\a\\", false, nullptr},
        TargetCase{"C:\\a\\", true, nullptr}, TargetCase{"C:\\", true, nullptr},
        TargetCase{"C:", true, nullptr}, TargetCase{"..", false, nullptr},
        TargetCase{"C:\\a\\...\\x", true, nullptr}, TargetCase{"C:\\a\\. .\\x", true, nullptr},
        TargetCase{"C:\\D:\\evil.txt", true, nullptr},
        TargetCase{"C:\\a\\b.txt:stream", true, nullptr}));

TEST(TargetPath, SlashesOfStoredNamesSeparateFoldersAsTheyStand) {
  // Both systems take '/' between folders, so it is kept as stored.
  EXPECT_EQ(backup::TargetPath(Native("/dest/"), "C:\\a/b.txt", true), Native("/dest/") + "a/b.txt");
}

TEST(TargetPath, NulBytesAreRefused) {
  EXPECT_FALSE(backup::TargetPath(Native("/dest/"), std::string("C:\\a\0/../x", 11), true));
  EXPECT_FALSE(backup::TargetPath(Native("/dest/"), std::string("C:\\a\0.txt", 9), false));
}

TEST(TargetPath, WithoutDestinationTheStoredPathIsTheTarget) {
  EXPECT_EQ(backup::TargetPath("", "C:\\data\\a.txt", false), Native("C:/data/a.txt"));
  EXPECT_EQ(backup::TargetPath("", "C:\\data\\a.txt", true), Native("C:/data/a.txt"));
  EXPECT_FALSE(backup::TargetPath("", "C:\\data\\..\\a.txt", true).has_value());
}

TEST(PathRules, FinalDelimiter) {
  EXPECT_EQ(backup::IncludeTrailingDelimiter(""), "");
  EXPECT_EQ(backup::IncludeTrailingDelimiter(Native("/x")), Native("/x/"));
  EXPECT_EQ(backup::IncludeTrailingDelimiter(Native("/x/")), Native("/x/"));
  EXPECT_EQ(backup::ExcludeTrailingDelimiter(Native("/x/")), Native("/x"));
}

struct ExtCase {
  const char* path;
  const char* ext;
  const char* expected;
};

class ChangeFileExtTest : public ::testing::TestWithParam<ExtCase> {};

TEST_P(ChangeFileExtTest, ReplacesOnlyTheFileNamesExtension) {
  const ExtCase& c = GetParam();
  EXPECT_EQ(backup::ChangeFileExt(Native(c.path), c.ext), Native(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Volumes, ChangeFileExtTest,
                         ::testing::Values(ExtCase{"/d/setup.0", ".002", "/d/setup.002"},
                                           ExtCase{"/d/setup.002", ".003", "/d/setup.003"},
                                           ExtCase{"/d/setup", ".002", "/d/setup.002"},
                                           ExtCase{"/d.x/setup", ".002", "/d.x/setup.002"},
                                           ExtCase{"/d/a.b.c", ".010", "/d/a.b.010"}));

TEST(PathRules, ExtractFilePathKeepsTheDelimiter) {
  EXPECT_EQ(backup::ExtractFilePath(Native("/d/e/f.txt")), Native("/d/e/"));
  EXPECT_EQ(backup::ExtractFilePath("f.txt"), "");
}

}  // namespace
