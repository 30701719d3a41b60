// Removing what a restore made: only plain files and empty folders go, and
// nothing is followed through a link, at the name or on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "backup/backup.h"
#include "backup/file_system.h"
#include "case_name.h"
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace testing_support;
using TResult = backup::TTargetRemover::TResult;

// One row of the table: prepare builds the disk state, one removal runs on below, then the outcome
// and the disk are both checked. Checking the disk as well catches a call that reports Refused yet
// still deletes something.
struct RemoverCase {
  std::string name;
  // Prepares base/ and outside/; false when the system cannot make the fixture.
  std::function<bool(const TempDir&)> prepare;
  bool folder;  // RemoveEmptyFolder, else RemoveFile
  // Relative to base/, unlike stays and gone: the file removed as "a.txt" is listed as
  // "base/a.txt" in those two.
  std::string below;
  TResult expected;
  std::vector<std::string> stays;  // below the temporary folder
  std::vector<std::string> gone;
};

// For rows that need only the empty base/ which the test body makes itself; true keeps the row
// from being skipped.
bool Nothing(const TempDir&) { return true; }

// Builds a prepare step that writes a one-byte file at each path, making parent folders first. The
// list is captured by value because the returned function runs long after the argument is gone.
std::function<bool(const TempDir&)> Files(std::vector<std::string> files) {
  return [files](const TempDir& dir) {
    for (const std::string& file : files) {
      fs::create_directories(U8Path(dir.Path(file)).parent_path());
      WriteFileBytes(dir.Path(file), "x");
    }
    return true;
  };
}

// create_directories returns true only when it made a folder, so this relies on base/d not
// existing yet; otherwise the row would be skipped.
bool EmptyFolder(const TempDir& dir) { return fs::create_directories(U8Path(dir.Path("base/d"))); }

// Makes the target before the link and returns MakeLink's result, so a system that refuses links
// skips the row instead of failing it.
bool LinkToOutsideFile(const TempDir& dir) {
  Files({"outside/secret.txt"})(dir);
  return MakeLink(dir.Path("outside/secret.txt"), dir.Path("base/a.txt"), false);
}

// Serves two rows: the link as a step on the way to d's a.txt, and the link as the folder to
// remove. The file behind it shows whether the link was followed.
bool LinkToOutsideFolder(const TempDir& dir) {
  Files({"outside/a.txt"})(dir);
  return MakeLink(dir.Path("outside"), dir.Path("base/d"), true);
}

class TargetRemoverTest : public ::testing::TestWithParam<RemoverCase> {};

TEST_P(TargetRemoverTest, RemovesOnlyWhatIsPlainAndBelow) {
  const RemoverCase& c = GetParam();
  TempDir dir;
  fs::create_directories(U8Path(dir.Path("base")));
  if (!c.prepare(dir)) GTEST_SKIP() << "this system cannot make the fixture";
  // base/ has to exist by now, since the constructor throws EFOpenError for a missing base.
  backup::TTargetRemover remover(dir.Path("base"));
  const backup::TTargetRemover::TOutcome outcome =
      c.folder ? remover.RemoveEmptyFolder(c.below) : remover.RemoveFile(c.below);
  EXPECT_EQ(outcome.Result, c.expected) << outcome.Why;
  // Any outcome but Removed must explain itself, so Missing and NotEmpty need a reason as much as
  // Refused does.
  if (c.expected != TResult::Removed) {
    EXPECT_FALSE(outcome.Why.empty());
  }
  for (const std::string& path : c.stays) {
    std::error_code error;
    // symlink_status looks at the link itself. With LinkToAFileOutside, a deleted base/a.txt is
    // noticed even though outside/secret.txt is still there.
    EXPECT_TRUE(fs::symlink_status(U8Path(dir.Path(path)), error).type() !=
                fs::file_type::not_found)
        << path;
  }
  for (const std::string& path : c.gone) EXPECT_FALSE(PathExists(dir.Path(path))) << path;
}

#ifdef _WIN32
// Joins the parts of below, which the rows pass with the platform's own separator; fixture paths
// keep "/" everywhere.
constexpr char kDelim[] = "\\";
#else
constexpr char kDelim[] = "/";
#endif

// Rows follow the field order of RemoverCase. FileInAFolder, for example, removes a.txt inside d
// and expects base/d to stay, so a parent emptied by the removal must not go with it.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TargetRemoverTest,
    ::testing::Values(
        RemoverCase{"PlainFile",
                    Files({"base/a.txt", "base/b.txt"}),
                    false,
                    "a.txt",
                    TResult::Removed,
                    {"base/b.txt"},
                    {"base/a.txt"}},
        RemoverCase{"FileInAFolder",
                    Files({"base/d/a.txt"}),
                    false,
                    std::string("d") + kDelim + "a.txt",
                    TResult::Removed,
                    {"base/d"},
                    {"base/d/a.txt"}},
        RemoverCase{"NothingThere", Nothing, false, "a.txt", TResult::Missing, {}, {}},
        RemoverCase{"FolderOnTheWayMissing",
                    Nothing,
                    false,
                    std::string("d") + kDelim + "a.txt",
                    TResult::Missing,
                    {},
                    {}},
        RemoverCase{
            "FolderWhereAFileWas", EmptyFolder, false, "d", TResult::Refused, {"base/d"}, {}},
        RemoverCase{
            "FileWhereAFolderWas", Files({"base/d"}), true, "d", TResult::Refused, {"base/d"}, {}},
        RemoverCase{"EmptyFolder", EmptyFolder, true, "d", TResult::Removed, {"base"}, {"base/d"}},
        RemoverCase{"FolderThatHoldsAFile",
                    Files({"base/d/keep.txt"}),
                    true,
                    "d",
                    TResult::NotEmpty,
                    {"base/d/keep.txt"},
                    {}},
        RemoverCase{"LinkToAFileOutside",
                    LinkToOutsideFile,
                    false,
                    "a.txt",
                    TResult::Refused,
                    {"base/a.txt", "outside/secret.txt"},
                    {}},
        RemoverCase{"LinkedFolderOnTheWay",
                    LinkToOutsideFolder,
                    false,
                    std::string("d") + kDelim + "a.txt",
                    TResult::Refused,
                    {"base/d", "outside/a.txt"},
                    {}},
        RemoverCase{"LinkedFolderAsTheFolder",
                    LinkToOutsideFolder,
                    true,
                    "d",
                    TResult::Refused,
                    {"base/d", "outside/a.txt"},
                    {}}),
    CaseName());

TEST(TargetRemover, MissingBaseIsAnErrorNamingIt) {
  TempDir dir;
  try {
    backup::TTargetRemover remover(dir.Path("missing"));
    // Reached only if the constructor did not throw; an exception of another type is not caught
    // here and fails the test through the framework.
    FAIL() << "no error";
  } catch (const backup::EFOpenError& error) {
    EXPECT_NE(std::string(error.what()).find("missing"), std::string::npos) << error.what();
  }
}

#ifdef _WIN32
// A file another program holds open without delete sharing stays, and the
// caller learns that it is in use rather than gone or refused.
TEST(TargetRemover, FileHeldOpenIsInUse) {
  TempDir dir;
  fs::create_directories(U8Path(dir.Path("base")));
  WriteFileBytes(dir.Path("base/a.txt"), "x");
  const HANDLE held = CreateFileW(U8Path(dir.Path("base/a.txt")).wstring().c_str(), GENERIC_READ,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  {
    // The inner scope destroys this remover while the file is still held, so the later attempt
    // starts with a fresh one.
    backup::TTargetRemover remover(dir.Path("base"));
    EXPECT_EQ(remover.RemoveFile("a.txt").Result, TResult::InUse);
  }
  CloseHandle(held);
  EXPECT_TRUE(PathExists(dir.Path("base/a.txt")));
  backup::TTargetRemover remover(dir.Path("base"));
  // The same call now succeeds, which shows that the open handle alone caused InUse.
  EXPECT_EQ(remover.RemoveFile("a.txt").Result, TResult::Removed);
}
#endif

}  // namespace
