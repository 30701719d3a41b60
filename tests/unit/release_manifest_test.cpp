// The spaces a release's setup.exe carries: the manifest of the files beside
// it and the uninstaller. What the build writes reads as no manifest; what
// dist writes reads back as written; anything else is broken, never a
// manifest that checks less.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "case_name.h"
#include "release/manifest.h"

namespace {

using release::FilledReleaseManifest;
using release::FilledUninstallerSpace;
using release::kNoManifestLine;
using release::kReleaseManifestSize;
using release::ReadReleaseManifest;
using release::TReleaseManifest;
using release::TReleaseSum;
using release::UninstallerInSpace;
using TState = TReleaseManifest::TState;
using namespace std::string_literals;

const std::string kSumA(64, 'a');
const std::string kSumB = std::string(63, '0') + "f";

std::string Space(const std::string& text) {
  std::string space = text;
  space.resize(kReleaseManifestSize, '\0');
  return space;
}

TEST(ReleaseManifest, WhatDistWritesReadsBackAndIsFoundByWindowsNames) {
  const std::optional<std::string> space = FilledReleaseManifest(
      {{"setup.txt", kSumA}, {"setup.0", kSumB}, {"setup.101", kSumA}}, kReleaseManifestSize);
  ASSERT_TRUE(space);
  EXPECT_EQ(space->size(), kReleaseManifestSize);
  const TReleaseManifest manifest = ReadReleaseManifest(*space);
  ASSERT_EQ(manifest.State, TState::Present);
  ASSERT_EQ(manifest.Sums.size(), 3u);
  ASSERT_NE(manifest.Find("SETUP.0"), nullptr);
  EXPECT_EQ(manifest.Find("SETUP.0")->Sha256, kSumB);
  EXPECT_EQ(manifest.Find("setup.101")->Sha256, kSumA);
  EXPECT_EQ(manifest.Find("setup.1"), nullptr);
  EXPECT_EQ(manifest.Find("setup.002"), nullptr);
}

TEST(ReleaseManifest, WhatTheBuildWritesIsNoManifest) {
  std::string space = kNoManifestLine;
  space.resize(kReleaseManifestSize, ' ');
  EXPECT_EQ(ReadReleaseManifest(space).State, TState::None);
  // A setup.exe with no such resource at all.
  EXPECT_EQ(ReadReleaseManifest("").State, TState::None);
}

struct SpaceCase {
  std::string name;
  std::string text;
};

class BrokenManifestTest : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(BrokenManifestTest, IsBrokenWithNoSums) {
  const TReleaseManifest manifest = ReadReleaseManifest(Space(GetParam().text));
  EXPECT_EQ(manifest.State, TState::Broken);
  EXPECT_TRUE(manifest.Sums.empty());
}

const std::string kHeader = "Zemrid-1 release manifest 1\n";

INSTANTIATE_TEST_SUITE_P(
    Spaces, BrokenManifestTest,
    ::testing::Values(
        SpaceCase{"Zeros", ""}, SpaceCase{"OtherWords", "Zemrid-1 release manifest 2\nend\n"},
        SpaceCase{"NoEnd", kHeader + kSumA + "  setup.0\n"},
        SpaceCase{"CutInALine", kHeader + kSumA.substr(0, 30)},
        SpaceCase{"UpperCaseSum", kHeader + std::string(64, 'A') + "  setup.0\nend\n"},
        SpaceCase{"ShortSum", kHeader + kSumA.substr(1) + "  setup.0\nend\n"},
        SpaceCase{"OneSpace", kHeader + kSumA + " setup.0\nend\n"},
        SpaceCase{"NoName", kHeader + kSumA + "  \nend\n"},
        SpaceCase{"PathNotName", kHeader + kSumA + "  ..\\setup.0\nend\n"},
        SpaceCase{"DeviceName", kHeader + kSumA + "  con.0\nend\n"},
        SpaceCase{"CarriageReturn", kHeader + kSumA + "  setup.0\r\nend\n"},
        SpaceCase{"NamedTwice", kHeader + kSumA + "  setup.0\n" + kSumB + "  SETUP.0\nend\n"}),
    testing_support::CaseName());

TEST(ReleaseManifest, WhatCannotBeReadBackIsNotWritten) {
  EXPECT_FALSE(FilledReleaseManifest({{"setup.0", "abc"}}, kReleaseManifestSize));
  EXPECT_FALSE(FilledReleaseManifest({{"a\\setup.0", kSumA}}, kReleaseManifestSize));
  EXPECT_FALSE(
      FilledReleaseManifest({{"setup.0", kSumA}, {"Setup.0", kSumB}}, kReleaseManifestSize));
  EXPECT_FALSE(FilledReleaseManifest({{"setup.0", kSumA}}, 64));
}

TEST(ReleaseManifest, EveryVolumeBothArchivesMayHaveFits) {
  std::vector<TReleaseSum> sums = {{"setup.txt", kSumA}, {"setup.0", kSumA}, {"setup.1", kSumA}};
  for (int volume = 2; volume <= 999; ++volume) {
    char name[16];
    std::snprintf(name, sizeof name, "setup.%03d", volume);
    sums.push_back({name, kSumB});
  }
  const std::optional<std::string> space = FilledReleaseManifest(sums, kReleaseManifestSize);
  ASSERT_TRUE(space);
  EXPECT_EQ(ReadReleaseManifest(*space).Sums.size(), sums.size());
}

// A space no build reserves is refused before a line is read, however it
// reads; one of the reserved size full of distinct names is read in one pass.
TEST(ReleaseManifest, SpacesAreBoundedAndReadInLinearTime) {
  std::string many = kHeader;
  for (int line = 0; line < 16000; ++line) many += kSumA + "  f" + std::to_string(line) + "\n";
  many += "end\n";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadReleaseManifest(many).State, TState::Broken);
  EXPECT_FALSE(FilledReleaseManifest({{"setup.0", kSumA}}, kReleaseManifestSize + 1));

  std::string full = kHeader;
  int lines = 0;
  while (full.size() + 160 < kReleaseManifestSize) {
    full += kSumA + "  f" + std::to_string(lines++) + "\n";
  }
  const TReleaseManifest read = ReadReleaseManifest(Space(full + "end\n"));
  EXPECT_EQ(read.State, TState::Present);
  EXPECT_EQ(read.Sums.size(), static_cast<std::size_t>(lines));
  // The last line names the first again, in other case.
  EXPECT_EQ(ReadReleaseManifest(Space(full + kSumB + "  F0\nend\n")).State, TState::Broken);
  // A generous guard: these took 19 s when each line was compared with every other.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(UninstallerSpace, HoldsTheProgramWhateverFollowsIt) {
  const std::string program = "MZ program\n\0 with a zero"s;
  const std::optional<std::string> space = FilledUninstallerSpace(program, 100);
  ASSERT_TRUE(space);
  EXPECT_EQ(space->size(), 100u);
  EXPECT_EQ(space->substr(0, 16), "KALDIR 00000024\n");
  ASSERT_TRUE(UninstallerInSpace(*space));
  EXPECT_EQ(*UninstallerInSpace(*space), program);
  // The build fills the room after it with spaces.
  EXPECT_EQ(*UninstallerInSpace("KALDIR 00000002\nMZ" + std::string(50, ' ')), "MZ");
  EXPECT_FALSE(FilledUninstallerSpace(program, 16 + program.size() - 1));
  EXPECT_FALSE(FilledUninstallerSpace("", 100));
}

class BrokenUninstallerSpaceTest : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(BrokenUninstallerSpaceTest, GivesNoProgram) {
  EXPECT_FALSE(UninstallerInSpace(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Spaces, BrokenUninstallerSpaceTest,
                         ::testing::Values(SpaceCase{"Empty", ""},
                                           SpaceCase{"HeaderOnly", "KALDIR 00000002\n"},
                                           SpaceCase{"LongerThanTheSpace", "KALDIR 00000003\nMZ"},
                                           SpaceCase{"NoLength", "KALDIR 00000000\nMZ"},
                                           SpaceCase{"NotDigits", "KALDIR 0000 002\nMZ"},
                                           SpaceCase{"OtherTag", "KALDIX 00000002\nMZ"},
                                           SpaceCase{"NoLineEnd", "KALDIR 00000002 MZ"}),
                         testing_support::CaseName());

}  // namespace
