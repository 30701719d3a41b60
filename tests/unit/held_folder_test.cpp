// A folder opened once and held: opened without following a link at any
// name, and the one place a restore writes into or a removal removes from,
// whatever its path leads to after it was opened.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "backup/backup.h"
#include "backup/file_system.h"
#include "case_name.h"
#include "test_support.h"

namespace {

using namespace testing_support;
using TResult = backup::TTargetRemover::TResult;

// Renames a folder held open; false where the system refuses, as Windows
// does for a folder held without delete sharing: then no one can move it
// from under the handle at all, and there is nothing more to test.
bool RenamedWhileHeld(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::rename(U8Path(from), U8Path(to), error);
#ifdef _WIN32
  EXPECT_TRUE(error) << "a held folder was renamed";
#else
  EXPECT_FALSE(error) << error.message();
#endif
  return !error;
}

struct OpeningCase {
  std::string name;
  std::string link;    // below the temporary folder, made as a link to "other"; empty: none
  std::string opened;  // below the temporary folder
  enum { Opens, Missing, Refused } expected;
};

class UnfollowedOpeningTest : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(UnfollowedOpeningTest, NoNameOnTheWayIsALink) {
  const OpeningCase& c = GetParam();
  TempDir dir;
  fs::create_directories(U8Path(dir.Path("real/inner")));
  fs::create_directories(U8Path(dir.Path("other/inner")));
  if (!c.link.empty() && !MakeLink(dir.Path("other"), dir.Path(c.link), true)) {
    GTEST_SKIP() << "no symbolic links here";
  }
  const std::string path = dir.Path(c.opened);
  switch (c.expected) {
    case OpeningCase::Opens: {
      const std::optional<backup::THeldFolder> held = backup::THeldFolder::OpenUnfollowed(path);
      ASSERT_TRUE(held);
      const backup::TPathInfo by_path = backup::QueryPath(path, false);
      EXPECT_EQ(held->Identity().Index, by_path.Index);
      EXPECT_EQ(held->Identity().Volume, by_path.Volume);
      EXPECT_EQ(held->Path(), path);
      break;
    }
    case OpeningCase::Missing:
      EXPECT_FALSE(backup::THeldFolder::OpenUnfollowed(path));
      break;
    case OpeningCase::Refused:
      EXPECT_THROW(backup::THeldFolder::OpenUnfollowed(path), backup::EFOpenError);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UnfollowedOpeningTest,
    ::testing::Values(OpeningCase{"PlainFolder", "", "real/inner", OpeningCase::Opens},
                      OpeningCase{"Missing", "", "real/none/inner", OpeningCase::Missing},
                      OpeningCase{"LinkAtTheFolder", "link", "link", OpeningCase::Refused},
                      OpeningCase{"LinkOnTheWay", "link", "link/inner", OpeningCase::Refused},
                      OpeningCase{"AFileOnTheWay", "", "real/inner/../inner",
                                  OpeningCase::Refused}),
    CaseName());

TEST(HeldFolder, RelativePathsAndFilesAreRefused) {
  TempDir dir;
  WriteFileBytes(dir.Path("file"), "x");
  EXPECT_THROW(backup::THeldFolder::OpenUnfollowed("relative"), backup::EFOpenError);
  EXPECT_THROW(backup::THeldFolder::OpenUnfollowed(dir.Path("file")), backup::EFOpenError);
  const backup::THeldFolder base = backup::THeldFolder::OpenFollowed(dir.Path());
  EXPECT_THROW(base.MakeBelow("file", dir.Path("file")), backup::EFOpenError);
  EXPECT_THROW(base.MakeBelow("a/b", dir.Path("a/b")), backup::EFOpenError);
  const backup::THeldFolder made = base.MakeBelow("made", dir.Path("made"));
  EXPECT_EQ(made.Identity().Index, backup::QueryPath(dir.Path("made"), false).Index);
}

// The destination was checked and held; then its path was made to lead
// elsewhere. Every file goes into the folder held, a link below it is refused,
// and nothing reaches the other folder.
TEST(HeldFolder, RestoreWritesIntoTheFolderHeldWhateverItsPathLeadsTo) {
  TempDir dir;
  fs::create_directories(U8Path(dir.Path("dest")));
  fs::create_directories(U8Path(dir.Path("other/sub")));
  ArchiveBytes()
      .Header("t", 10)
      .File("C:\\a.txt", "aaaa")
      .File("C:\\sub\\b.txt", "bbbb")
      .End()
      .Save(dir.Path("archive"));
  auto held =
      std::make_shared<backup::THeldFolder>(*backup::THeldFolder::OpenUnfollowed(dir.Path("dest")));
  if (!RenamedWhileHeld(dir.Path("dest"), dir.Path("moved"))) return;
  if (!MakeLink(dir.Path("other"), dir.Path("dest"), true)) {
    GTEST_SKIP() << "no symbolic links here";
  }
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetRestoreFullPath(true);
  archive.SetDestinationFolder(held);
  EXPECT_TRUE(archive.Restore(dir.Path("archive"), dir.Path("dest")));
  EXPECT_EQ(ReadFileBytes(dir.Path("moved/a.txt")), "aaaa");
  EXPECT_EQ(ReadFileBytes(dir.Path("moved/sub/b.txt")), "bbbb");
  EXPECT_EQ(ListFiles(dir.Path("other")), std::vector<std::string>{});

  // A link below the held folder is never followed.
  if (MakeLink(dir.Path("other/sub"), dir.Path("moved/sub2"), true)) {
    ArchiveBytes().Header("t", 10).File("C:\\sub2\\c.txt", "c").End().Save(dir.Path("archive"));
    EXPECT_FALSE(archive.Restore(dir.Path("archive"), dir.Path("dest")));
    EXPECT_EQ(ListFiles(dir.Path("other")), std::vector<std::string>{});
  }
}

// Removal below a held base, then the base itself: through the handles held,
// whatever its path leads to meanwhile.
TEST(HeldFolder, RemovalGoesOnlyBelowTheFolderHeld) {
  TempDir dir;
  for (const char* base : {"dest", "other"}) {
    fs::create_directories(U8Path(dir.Path(std::string(base) + "/sub")));
    WriteFileBytes(dir.Path(std::string(base) + "/a.txt"), base);
    WriteFileBytes(dir.Path(std::string(base) + "/sub/b.txt"), base);
  }
  backup::TTargetRemover remover(*backup::THeldFolder::OpenUnfollowed(dir.Path("dest")));
  EXPECT_EQ(remover.RemoveBase().Result, TResult::NotEmpty);
  if (!RenamedWhileHeld(dir.Path("dest"), dir.Path("moved"))) return;
  fs::rename(U8Path(dir.Path("other")), U8Path(dir.Path("dest")));
  EXPECT_EQ(remover.RemoveFile("a.txt").Result, TResult::Removed);
  EXPECT_EQ(remover.RemoveFile("sub/b.txt").Result, TResult::Removed);
  EXPECT_EQ(remover.RemoveEmptyFolder("sub").Result, TResult::Removed);
  EXPECT_EQ(ListFiles(dir.Path("dest")), (std::vector<std::string>{"a.txt", "sub/b.txt"}));
  EXPECT_TRUE(PathExists(dir.Path("moved")));
  // The name it was opened by now names another folder: that one stays, as
  // POSIX removes by name only and the name is no longer the folder held.
  EXPECT_EQ(remover.RemoveBase().Result, TResult::Failed);
  EXPECT_TRUE(PathExists(dir.Path("dest/a.txt")));
}

TEST(HeldFolder, AnEmptyBaseRemovesItself) {
  TempDir dir;
  fs::create_directories(U8Path(dir.Path("dest")));
  backup::TTargetRemover remover(*backup::THeldFolder::OpenUnfollowed(dir.Path("dest")));
  EXPECT_EQ(remover.RemoveBase().Result, TResult::Removed);
  EXPECT_FALSE(PathExists(dir.Path("dest")));
  // A base opened by its path alone cannot remove itself.
  fs::create_directories(U8Path(dir.Path("dest")));
  backup::TTargetRemover by_path(dir.Path("dest"));
  EXPECT_EQ(by_path.RemoveBase().Result, TResult::Refused);
}

}  // namespace
