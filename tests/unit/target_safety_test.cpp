// What the engine writes never goes through a link, into a device or FIFO,
// or to a name Windows would read otherwise; the modes of what it writes; and
// on Windows the archive it reads cannot change meanwhile.
#include <gtest/gtest.h>

#include <filesystem>

#include "backup/backup.h"
#include "backup/file_system.h"
#include "backup/path_rules.h"
#include "case_name.h"
#include "test_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace testing_support;

// Builds small archives in a temporary folder, restores them and then checks what is on disk. Most
// refusals go through RestoreBetweenTwoFiles, which puts the doubtful file between two harmless
// ones, and ExpectRefusedAfterTheFirst, which reads from its record that the run ended at the
// middle file. The bad target comes from a link made beforehand, from the stored name itself, or
// from an OnRestoreFile handler that rewrites the path. The mode tests restore sound archives and
// compare permission bits before and after; the Windows test opens the archive a second time from
// inside the progress handler.
const std::string kCanary = "canary";

// Restores first.txt, then stored, then later.txt into out/, recording the
// files the engine opened for writing.
struct BetweenTwoFiles {
  RestoreOutcome outcome;
  std::vector<std::string> opened;
};

BetweenTwoFiles RestoreBetweenTwoFiles(const TempDir& dir, const std::string& stored,
                                       bool full_path,
                                       backup::TRestoreFileEvent on_restore_file = nullptr) {
  // The 9 in the header is the content of all three files together, 3 + 3 + 3 bytes. The outer two
  // lie at the root of C:, so they land directly in out/ whether full_path is set or not, and the
  // checks can name the same paths for both.
  ArchiveBytes()
      .Header("T", 9)
      .File("C:\\first.txt", "one")
      .File(stored, "bad")
      .File("C:\\later.txt", "two")
      .End()
      .Save(dir.Path("x.0"));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetRestoreFullPath(full_path);
  archive.OnRestoreFile = std::move(on_restore_file);
  BetweenTwoFiles run;
  // The handler writes into run by reference, so run has to live until Restore has returned.
  archive.OnFileRestored = [&run](backup::TBackupFile&, std::string& file,
                                  std::unique_ptr<backup::TFileStream>&) {
    run.opened.push_back(file);
  };
  run.outcome = RestoreRecordingErrors(archive, dir.Path("x.0"), dir.Path("out"));
  return run;
}

// The middle file was refused before anything was opened for it, and the run
// stopped there with "Cannot read file".
void ExpectRefusedAfterTheFirst(const TempDir& dir, const BetweenTwoFiles& run) {
  // These are EXPECT rather than ASSERT checks, so one failing run reports the result, the codes
  // and the files together.
  EXPECT_FALSE(run.outcome.result);
  EXPECT_EQ(run.outcome.codes, std::vector<std::int32_t>{1});
  // Comparing the whole list also proves that the middle file never reached OnFileRestored, under
  // whatever path.
  EXPECT_EQ(run.opened, std::vector<std::string>{dir.Path("out/first.txt")});
  // Tells a run that stopped from one that merely left out the middle file and went on.
  EXPECT_FALSE(PathExists(dir.Path("out/later.txt")));
}

// ---- links below the destination ---------------------------------------

struct LinkCase {
  const char* name;
  const char* stored;
  bool full_path;
  const char* link;    // below out/
  const char* points;  // below outside/
  // Whether the link is made as a folder link; Windows keeps file links and folder links apart.
  bool folder;
};

class LinkInTheWayTest : public ::testing::TestWithParam<LinkCase> {};

// Plants the link before the restore, then checks both sides: the run stopped at the middle file,
// and the folder the link leads to is as it was.
TEST_P(LinkInTheWayTest, RefusesTheFileAndStopsTheRun) {
  const LinkCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir.Path("outside/canary.txt"), kCanary);
  // Made for every row, because links such as data/a.txt and data/linked need their parent folder
  // to exist first.
  fs::create_directories(U8Path(dir.Path("out/data")));
  // An empty points gives "outside/", the folder itself, which is what the linked folder rows
  // need.
  if (!MakeLink(dir.Path(std::string("outside/") + c.points),
                dir.Path(std::string("out/") + c.link), c.folder)) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  ExpectRefusedAfterTheFirst(dir, RestoreBetweenTwoFiles(dir, c.stored, c.full_path));
  // A write through the dangling link would show up here as new.txt, one through a linked folder
  // as a.txt or sub/a.txt.
  EXPECT_EQ(ListFiles(dir.Path("outside")), std::vector<std::string>{"canary.txt"});
  // The listing alone would miss a write into the existing file, which would turn "canary" into
  // "bad".
  EXPECT_EQ(ReadFileBytes(dir.Path("outside/canary.txt")), kCanary);
}

// The link stands either at the file's own name or at a folder above it. In LinkedFolderDeeper the
// target is out/data/linked/sub/a.txt, so the link is two levels above the file and an engine that
// looked at the last folder alone would miss it. The rows with links in stored folders set
// full_path, since without it those folders are not part of the target.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkInTheWayTest,
    ::testing::Values(
        LinkCase{"FileLinkToCanary", "C:\\a.txt", false, "a.txt", "canary.txt", false},
        // O_CREAT through it would make a new file outside.
        LinkCase{"DanglingFileLink", "C:\\a.txt", false, "a.txt", "new.txt", false},
        LinkCase{"FileLinkInStoredFolder", "C:\\data\\a.txt", true, "data/a.txt", "canary.txt",
                 false},
        LinkCase{"LinkedFolder", "C:\\linked\\a.txt", true, "linked", "", true},
        LinkCase{"LinkedFolderDeeper", "C:\\data\\linked\\sub\\a.txt", true, "data/linked", "",
                 true},
        LinkCase{"LinkedFolderAtTheFilesPlace", "C:\\a.txt", false, "a.txt", "", true}),
    CaseName());

// The counterpart of the refusals above: links count from below the destination, and the folder
// the caller names may be one. The folder data does not exist beforehand, so the restore also has
// to create it through the link.
TEST(Links, TheDestinationItselfMayBeALink) {
  TempDir dir;
  ArchiveBytes().Header("T", 3).File("C:\\data\\a.txt", "abc").End().Save(dir.Path("x.0"));
  fs::create_directories(U8Path(dir.Path("real")));
  if (!MakeLink(dir.Path("real"), dir.Path("out"), true)) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetRestoreFullPath(true);
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  EXPECT_EQ(ReadFileBytes(dir.Path("real/data/a.txt")), "abc");
}

// A handler that moves a file out of the destination chooses its folders;
// only the file's own name is still never followed.
TEST(Links, RedirectedTargetIsNotFollowedButItsFoldersAre) {
  TempDir dir;
  ArchiveBytes()
      .Header("T", 6)
      .File("C:\\a.txt", "aaa")
      .File("C:\\b.txt", "bbb")
      .End()
      .Save(dir.Path("x.0"));
  WriteFileBytes(dir.Path("outside/canary.txt"), kCanary);
  fs::create_directories(U8Path(dir.Path("elsewhere")));
  // Both files go to elsewhere/, but a.txt passes through a linked folder while b.txt is itself
  // the name of a link. The first must arrive in outside/, the second must be refused.
  if (!MakeLink(dir.Path("outside"), dir.Path("elsewhere/linked"), true) ||
      !MakeLink(dir.Path("outside/canary.txt"), dir.Path("elsewhere/b.txt"), false)) {
    GTEST_SKIP() << "this system makes no symbolic links";
  }
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.OnRestoreFile = [&](backup::TBackupFile&, std::string& file, std::int32_t, bool&) {
    // The handler is given the full target path; cutting off what ExtractFilePath returns leaves
    // the bare name to choose by.
    const std::string name = file.substr(backup::ExtractFilePath(file).size());
    file = name == "a.txt" ? dir.Path("elsewhere/linked/a.txt") : dir.Path("elsewhere/b.txt");
  };
  const RestoreOutcome outcome = RestoreRecordingErrors(archive, dir.Path("x.0"), dir.Path("out"));
  EXPECT_FALSE(outcome.result);
  // The one error belongs to b.txt, as the next check finds a.txt complete behind the linked
  // folder.
  EXPECT_EQ(outcome.codes, std::vector<std::int32_t>{1});
  EXPECT_EQ(ReadFileBytes(dir.Path("outside/a.txt")), "aaa");
  EXPECT_EQ(ReadFileBytes(dir.Path("outside/canary.txt")), kCanary);
}

// ---- names Windows reads otherwise ---------------------------------------

struct UnsafeNameCase {
  const char* name;
  std::string stored;
  bool full_path;
};

class UnsafeNameTest : public ::testing::TestWithParam<UnsafeNameCase> {};

TEST_P(UnsafeNameTest, IsRefusedAndNothingIsOpenedForIt) {
  const UnsafeNameCase& c = GetParam();
  TempDir dir;
  // Nothing but the first file was ever opened: nothing went to a device.
  ExpectRefusedAfterTheFirst(dir, RestoreBetweenTwoFiles(dir, c.stored, c.full_path));
  // Lists the whole temporary folder, not just out/, so a file made under an altered name is found
  // too, for example "a" for the stored "a.", as Windows drops a final dot or space.
  EXPECT_EQ(ListFiles(dir.Path()), (std::vector<std::string>{"out/first.txt", "x.0"}));
}

// Windows takes a device name whatever its case and extension, hence rows such as prn.tar.gz. Rows
// with the bad name in a folder need full_path, otherwise the folder would be dropped and a plain
// a.txt restored. The superscript digits are single code page bytes; a hex escape runs on over any
// hex digits that follow, so take care when adding a name after one.
INSTANTIATE_TEST_SUITE_P(
    Names, UnsafeNameTest,
    ::testing::Values(UnsafeNameCase{"NulTxt", "C:\\nul.txt", false},
                      UnsafeNameCase{"Lpt9Log", "C:\\d\\LPT9.log", false},
                      UnsafeNameCase{"AuxZmr", "C:\\aux.zmr", true},
                      UnsafeNameCase{"Con", "C:\\Con", false},
                      UnsafeNameCase{"PrnTwoExtensions", "C:\\prn.tar.gz", true},
                      UnsafeNameCase{"Com1", "C:\\com1", false},
                      UnsafeNameCase{"Com1SpaceExt", "C:\\COM1 .txt", false},
                      UnsafeNameCase{"ConSpaceExt", "C:\\con .txt", true},
                      UnsafeNameCase{"ComSuperscriptOne", "C:\\COM\xB9.txt", false},
                      UnsafeNameCase{"LptSuperscriptTwo", "C:\\lpt\xB2", false},
                      UnsafeNameCase{"FinalDot", "C:\\a.", false},
                      UnsafeNameCase{"FinalSpace", "C:\\b ", true},
                      UnsafeNameCase{"DeviceFolder", "C:\\nul\\a.txt", true},
                      UnsafeNameCase{"DeviceFolderWithExtension", "C:\\CON.d\\a.txt", true},
                      UnsafeNameCase{"FolderFinalDot", "C:\\a.\\b.txt", true},
                      UnsafeNameCase{"FolderFinalSpace", "C:\\b \\c.txt", true}),
    CaseName());

// ---- targets that are not plain files --------------------------------------

// A handler sends the middle file to target, where no stored name could put it.
BetweenTwoFiles RestoreRedirectedTo(const TempDir& dir, const std::string& target) {
  return RestoreBetweenTwoFiles(
      dir, "C:\\a.txt", false,
      [target](backup::TBackupFile&, std::string& file, std::int32_t, bool&) {
        // The handler runs for first.txt and later.txt as well; without this test they would be
        // sent to target too.
        if (file.substr(backup::ExtractFilePath(file).size()) == "a.txt") file = target;
      });
}

TEST(NotAPlainFile, DeviceIsRefused) {
  TempDir dir;
  fs::create_directories(U8Path(dir.Path("out")));
#ifdef _WIN32
  // Below the destination, where a stored name could never put it.
  const std::string device = dir.Path("out/nul.txt");
#else
  // It accepts and discards whatever is written, so nothing on disk would betray a write; the list
  // of opened files is what shows the refusal.
  const std::string device = "/dev/null";
#endif
  ExpectRefusedAfterTheFirst(dir, RestoreRedirectedTo(dir, device));
  EXPECT_EQ(ListFiles(dir.Path("out")), std::vector<std::string>{"first.txt"});
}

#ifdef _WIN32
TEST(ArchiveBeingRead, OthersMayReadButNotWrite) {
  TempDir dir;
  ArchiveBytes().Header("T", 3).File("C:\\a.txt", "abc").End().Save(dir.Path("x.0"));
  // Returns 1 or 0 so that the handler can add up the results. The stream is closed again on
  // return and does not disturb the next attempt.
  auto opens = [&dir](backup::TFileMode mode) {
    try {
      backup::TFileStream file(dir.Path("x.0"), mode);
      return 1;
    } catch (const backup::EFOpenError&) {
      return 0;
    }
  };
  FakeUi ui;
  backup::TBackupFile archive(ui);
  int readers = 0;
  int writers = 0;
  archive.OnProgress = [&](backup::TBackupFile&, const std::string&, backup::TPercentage, bool&) {
    readers += opens(backup::TFileMode::fmOpenReadDenyWrite);
    writers += opens(backup::TFileMode::fmOpenWrite);
  };
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  // Two calls while the archive is open, the final one after it is closed.
  EXPECT_EQ(readers, 3);
  // The attempts to write give 0 + 0 + 1: refused twice while the restore holds the archive,
  // granted once it has let go.
  EXPECT_EQ(writers, 1);
}
#endif

#ifndef _WIN32
// Opening a FIFO for writing normally blocks until someone reads from it, so an engine that simply
// opened the target would hang here instead of failing.
TEST(NotAPlainFile, FifoWithoutReaderDoesNotHang) {
  TempDir dir;
  fs::create_directories(U8Path(dir.Path("out")));
  ASSERT_EQ(::mkfifo(dir.Path("out/a.txt").c_str(), 0644), 0);
  ExpectRefusedAfterTheFirst(dir, RestoreRedirectedTo(dir, dir.Path("out/a.txt")));
}

TEST(NotAPlainFile, FifoWithReaderGetsNothing) {
  TempDir dir;
  fs::create_directories(U8Path(dir.Path("out")));
  ASSERT_EQ(::mkfifo(dir.Path("out/a.txt").c_str(), 0644), 0);
  // O_NONBLOCK lets this open return though there is no writer yet. With a reader present even a
  // non-blocking open for writing succeeds, so here the engine cannot rely on the open failing.
  const int reader = ::open(dir.Path("out/a.txt").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ExpectRefusedAfterTheFirst(dir, RestoreRedirectedTo(dir, dir.Path("out/a.txt")));
  char byte = 0;
  const ssize_t got = ::read(reader, &byte, 1);
  ::close(reader);
  EXPECT_LE(got, 0);  // no writer left and nothing written: end of data
}

// ---- modes ---------------------------------------------------------------

int ModeOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 07777);
}

struct ReplacedModeCase {
  const char* name;
  int before;
  int after;
};

class ReplacedModeTest : public ::testing::TestWithParam<ReplacedModeCase> {};

TEST_P(ReplacedModeTest, KeepsPermissionsButNeverSetuidOrSetgid) {
  const ReplacedModeCase& c = GetParam();
  TempDir dir;
  ArchiveBytes().Header("T", 3).File("C:\\prog", "new").End().Save(dir.Path("x.0"));
  WriteFileBytes(dir.Path("out/prog"), "old program");
  // chmod sets the bits exactly, without the umask that applied when the file was created.
  ASSERT_EQ(::chmod(dir.Path("out/prog").c_str(), static_cast<mode_t>(c.before)), 0);
  // A system may quietly drop setgid when the file's group is not one of the caller's; the row
  // would then pass without testing anything.
  ASSERT_EQ(ModeOf(dir.Path("out/prog")), c.before);
  FakeUi ui;
  backup::TBackupFile archive(ui);
  EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  // The new content is shorter than "old program", so a tail left from the old file would show.
  EXPECT_EQ(ReadFileBytes(dir.Path("out/prog")), "new");
  EXPECT_EQ(ModeOf(dir.Path("out/prog")), c.after);
}

// Plain tells keeping the old mode from giving a new one: a replaced 0600 file stays 0600, where a
// new file under umask 022 would get 0644.
INSTANTIATE_TEST_SUITE_P(Modes, ReplacedModeTest,
                         ::testing::Values(ReplacedModeCase{"Setuid", 04755, 0755},
                                           ReplacedModeCase{"Setgid", 02750, 0750},
                                           ReplacedModeCase{"Both", 06711, 0711},
                                           ReplacedModeCase{"Plain", 0600, 0600}),
                         CaseName());

// Sets the process's umask for one test.
class UmaskGuard {
 public:
  // umask sets the new mask and returns the previous one, which the destructor puts back. The mask
  // belongs to the whole process, so guards must end in reverse order of their making.
  explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(old_); }
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;

 private:
  mode_t old_;
};

struct NewModeCase {
  const char* name;
  int umask;
  int file;
  int folder;
};

class NewModeTest : public ::testing::TestWithParam<NewModeCase> {};

TEST_P(NewModeTest, NewFilesAndFoldersFollowTheUmask) {
  const NewModeCase& c = GetParam();
  TempDir dir;
  ArchiveBytes().Header("T", 3).File("C:\\d\\e\\a.txt", "abc").End().Save(dir.Path("x.0"));
  // Made before the mask changes, so the row's umask governs just what the restore creates below
  // it.
  fs::create_directories(U8Path(dir.Path("out")));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetRestoreFullPath(true);
  {
    // The inner block ends the guard right after the restore, before the checks.
    UmaskGuard mask(static_cast<mode_t>(c.umask));
    EXPECT_TRUE(archive.Restore(dir.Path("x.0"), dir.Path("out")));
  }
  EXPECT_EQ(ModeOf(dir.Path("out/d/e/a.txt")), c.file);
  // Both levels are checked, since the restore creates d and e itself.
  EXPECT_EQ(ModeOf(dir.Path("out/d")), c.folder);
  EXPECT_EQ(ModeOf(dir.Path("out/d/e")), c.folder);
}

// The expected modes are 0644 for files and 0755 for folders with the umask's bits removed: 027
// leaves 0640 and 0750. With umask 0 they stay 0644 and 0755, so group and others get no write
// permission even when the umask would allow it.
INSTANTIATE_TEST_SUITE_P(Modes, NewModeTest,
                         ::testing::Values(NewModeCase{"Umask022", 022, 0644, 0755},
                                           NewModeCase{"Umask027", 027, 0640, 0750},
                                           NewModeCase{"Umask077", 077, 0600, 0700},
                                           NewModeCase{"Umask000", 0, 0644, 0755}),
                         CaseName());
#endif

}  // namespace
