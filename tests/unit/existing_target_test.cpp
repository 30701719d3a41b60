// What is already at a target before the restore writes it: a hard link to a
// file elsewhere, a read-only file, a file planted by another user, a setuid
// program, a FIFO or a link. Nothing is ever written into it: a plain file is
// replaced by a new one (on Windows a read-only one is refused), anything else
// is refused, and the file elsewhere stays as it was, whatever the restore
// mode, also when someone races the restore.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "backup/backup.h"
#include "case_name.h"
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace testing_support;

const std::string kSecret = "secret";
const std::int32_t kOld = PackedDate(2000, 1, 1, 12, 0, 0);
const std::int32_t kArchived = PackedDate(2020, 1, 1, 12, 0, 0);

enum class Outcome { Replaced, Skipped, Refused };

// The restore modes in their order.
const backup::TRestoreMode kModes[] = {backup::rmAll, backup::rmNoOverwrite, backup::rmNewer,
                                       backup::rmExisting, backup::rmExistingNewer};
const char* const kModeNames[] = {"All", "NoOverwrite", "Newer", "Existing", "ExistingNewer"};

bool MakeHardLink(const std::string& existing, const std::string& link) {
  std::error_code error;
  fs::create_hard_link(U8Path(existing), U8Path(link), error);
  return !error;
}

#ifndef _WIN32
struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// An old date on whatever is there, a link or FIFO itself included, so that
// the modes that compare dates replace it.
void MakeOld(const std::string& path) {
  const struct timespec times[2] = {{946728000, 0}, {946728000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}
#endif

// One kind of thing found at out/a.txt, with outside/secret.txt beside the
// destination.
struct ExistingKind {
  const char* name;
  // Makes it; false where this system cannot.
  bool (*make)(const TempDir& dir);
  // The outcome for each mode, in the order of kModes.
  Outcome outcomes[5];
  // The new file's permission bits when it was replaced (POSIX).
  int replaced_mode;
};

bool HardLinkToOutside(const TempDir& dir) {
  if (!MakeHardLink(dir.Path("outside/secret.txt"), dir.Path("out/a.txt"))) return false;
  SetFileDate(dir.Path("out/a.txt"), kOld);
  return true;
}

// The user's own file, marked read-only: Windows refuses to delete it, as it
// refuses to create over it; on POSIX only the folder's rights decide.
bool ReadOnlyFile(const TempDir& dir) {
  WriteFileBytes(dir.Path("out/a.txt"), kSecret);
  SetFileDate(dir.Path("out/a.txt"), kOld);
  std::error_code error;
  fs::permissions(U8Path(dir.Path("out/a.txt")),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, error);
  return !error;
}

#ifndef _WIN32
// Another user's world-writable file in a sticky folder anyone may write.
bool PlantedByAnotherUser(const TempDir& dir) {
  if (::geteuid() != 0) return false;  // only root can give a file away
  EXPECT_EQ(::chmod(dir.Path("out").c_str(), 01777), 0);
  WriteFileBytes(dir.Path("out/a.txt"), "planted");
  EXPECT_EQ(::chown(dir.Path("out/a.txt").c_str(), 65534, 65534), 0);
  EXPECT_EQ(::chmod(dir.Path("out/a.txt").c_str(), 0666), 0);
  MakeOld(dir.Path("out/a.txt"));
  return true;
}

bool SetuidProgram(const TempDir& dir) {
  WriteFileBytes(dir.Path("out/a.txt"), "program");
  EXPECT_EQ(::chmod(dir.Path("out/a.txt").c_str(), 04755), 0);
  MakeOld(dir.Path("out/a.txt"));
  return true;
}

bool Fifo(const TempDir& dir) {
  EXPECT_EQ(::mkfifo(dir.Path("out/a.txt").c_str(), 0666), 0);
  MakeOld(dir.Path("out/a.txt"));
  return true;
}

bool LinkToOutside(const TempDir& dir) {
  std::error_code error;
  fs::create_symlink(U8Path(dir.Path("outside/secret.txt")), U8Path(dir.Path("out/a.txt")), error);
  if (error) return false;
  MakeOld(dir.Path("out/a.txt"));
  return true;
}
#endif

constexpr Outcome R = Outcome::Replaced;
constexpr Outcome S = Outcome::Skipped;
constexpr Outcome X = Outcome::Refused;

const ExistingKind kKinds[] = {
    {"HardLinkToOutside", HardLinkToOutside, {R, S, R, R, R}, 0644},
#ifdef _WIN32
    {"ReadOnlyFile", ReadOnlyFile, {X, S, X, X, X}, 0},
#else
    // Replaced, and the new file keeps the read-only bits.
    {"ReadOnlyFile", ReadOnlyFile, {R, S, R, R, R}, 0444},
    {"PlantedByAnotherUser", PlantedByAnotherUser, {R, S, R, R, R}, 0644},
    {"SetuidProgram", SetuidProgram, {R, S, R, R, R}, 0755},
    {"Fifo", Fifo, {X, S, X, X, X}, 0},
    {"LinkToOutside", LinkToOutside, {X, S, X, X, X}, 0},
#endif
};

using ExistingCase = std::tuple<ExistingKind, int>;

class ExistingTargetTest : public ::testing::TestWithParam<ExistingCase> {};

TEST_P(ExistingTargetTest, IsNeverWrittenInto) {
  const ExistingKind& kind = std::get<0>(GetParam());
  const int mode = std::get<1>(GetParam());
  const Outcome want = kind.outcomes[mode];
  TempDir dir;
  WriteFileBytes(dir.Path("outside/secret.txt"), kSecret);
  fs::create_directories(U8Path(dir.Path("out")));
  if (!kind.make(dir)) GTEST_SKIP() << "this system or user cannot make it";
#ifndef _WIN32
  const struct stat before = StatOf(dir.Path("out/a.txt"));
#endif
  ArchiveBytes().Header("T", 3).File("C:\\a.txt", "new", kArchived).End().Save(dir.Path("x.0"));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetRestoreMode(kModes[mode]);
  const RestoreOutcome outcome = RestoreRecordingErrors(archive, dir.Path("x.0"), dir.Path("out"));

  EXPECT_EQ(ReadFileBytes(dir.Path("outside/secret.txt")), kSecret);
  EXPECT_EQ(outcome.result, want != Outcome::Refused);
  EXPECT_EQ(outcome.codes,
            want == Outcome::Refused ? std::vector<std::int32_t>{1} : std::vector<std::int32_t>{});
#ifndef _WIN32
  const struct stat after = StatOf(dir.Path("out/a.txt"));
  if (want == Outcome::Replaced) {
    EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")), "new");
    EXPECT_EQ(after.st_uid, ::geteuid());
    EXPECT_EQ(static_cast<int>(after.st_mode & 07777), kind.replaced_mode);
    EXPECT_EQ(StatOf(dir.Path("outside/secret.txt")).st_nlink, 1u);
  } else {
    // Left exactly as it was.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_size, before.st_size);
  }
#else
  EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")), want == Outcome::Replaced ? "new" : kSecret);
  // A read-only file would outlive the removal of the test's folder.
  std::error_code ignored;
  fs::permissions(U8Path(dir.Path("out/a.txt")), fs::perms::owner_write, fs::perm_options::add,
                  ignored);
#endif
}

std::string ExistingCaseName(const ::testing::TestParamInfo<ExistingCase>& row) {
  return std::string(std::get<0>(row.param).name) + "_" + kModeNames[std::get<1>(row.param)];
}

INSTANTIATE_TEST_SUITE_P(KindsAndModes, ExistingTargetTest,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::Range(0, 5)),
                         ExistingCaseName);

// Runs one step over and over on a thread of its own until stopped.
class TRacer {
 public:
  explicit TRacer(std::function<void()> step)
      : thread_([this, step] {
          while (!stop_) step();
        }) {}
  ~TRacer() { Stop(); }
  TRacer(const TRacer&) = delete;
  TRacer& operator=(const TRacer&) = delete;

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Someone links the target to a file elsewhere and removes it again, over
// and over, while no-overwrite restores run: whatever the moment, the file
// elsewhere is never written (the decision "not there" is kept at the create).
TEST(NoOverwriteRace, NeverWritesThroughALinkMadeAfterTheDecision) {
  TempDir dir;
  WriteFileBytes(dir.Path("outside/secret.txt"), kSecret);
  fs::create_directories(U8Path(dir.Path("out")));
  ArchiveBytes().Header("T", 3).File("C:\\a.txt", "new").End().Save(dir.Path("x.0"));
  // The first link is there before the first restore, whatever the racer's pace.
  ASSERT_TRUE(MakeHardLink(dir.Path("outside/secret.txt"), dir.Path("out/a.txt")));
  std::atomic<int> cycles{0};
  TRacer racer([&] {
    MakeHardLink(dir.Path("outside/secret.txt"), dir.Path("out/a.txt"));
    std::error_code ignored;
    fs::remove(U8Path(dir.Path("out/a.txt")), ignored);
    ++cycles;
  });
  FakeUi ui;
  backup::TBackupFile archive(ui);
  archive.SetRestoreMode(backup::rmNoOverwrite);
  // Restores go on until the racer has been round many times, within bounds.
  for (int run = 0; run < 300 || (cycles < 10000 && run < 1000000); ++run) {
    try {
      RestoreRecordingErrors(archive, dir.Path("x.0"), dir.Path("out"));
    } catch (const backup::Exception& e) {
      ADD_FAILURE() << "run " << run << ": " << e.what();
      break;
    }
  }
  racer.Stop();
  // Read only now: on Windows reading it would get in the racer's way.
  EXPECT_EQ(ReadFileBytes(dir.Path("outside/secret.txt")), kSecret);
}

// ---- a file continued in the next volume ------------------------------------

struct SwapCase {
  const char* name;
  // What happens to out/a.txt while the next volume is asked for; false
  // where this system cannot do it.
  bool (*swap)(const TempDir& dir);
};

// Each swap reports whether it happened: on Windows the file is held without
// delete sharing, so it cannot be removed or renamed meanwhile at all.
bool RemoveTarget(const TempDir& dir) {
  std::error_code error;
  fs::remove(U8Path(dir.Path("out/a.txt")), error);
  return !error;
}

bool ReplacedByHardLink(const TempDir& dir) {
  return RemoveTarget(dir) && MakeHardLink(dir.Path("outside/secret.txt"), dir.Path("out/a.txt"));
}

bool ReplacedBySymbolicLink(const TempDir& dir) {
  std::error_code error;
  if (RemoveTarget(dir)) {
    fs::create_symlink(U8Path(dir.Path("outside/secret.txt")), U8Path(dir.Path("out/a.txt")),
                       error);
  }
  return !error && fs::is_symlink(U8Path(dir.Path("out/a.txt")), error);
}

// A second name elsewhere would be written through as well.
bool GivenASecondName(const TempDir& dir) {
  return MakeHardLink(dir.Path("out/a.txt"), dir.Path("outside/second.txt"));
}

bool ReplacedByAnotherFile(const TempDir& dir) {
  if (!RemoveTarget(dir)) return false;
  WriteFileBytes(dir.Path("out/a.txt"), "other");
  return true;
}

class ContinuedFileSwapTest : public ::testing::TestWithParam<SwapCase> {};

TEST_P(ContinuedFileSwapTest, IsNotReopened) {
  const SwapCase& c = GetParam();
  TempDir dir;
  ArchiveBytes()
      .Header("T", 10)
      .Entry("C:\\a.txt")
      .Data("part1")
      .Marker("002")
      .Save(dir.Path("x.0"));
  ArchiveBytes().Data("part2").End().Save(dir.Path("x.002"));
  WriteFileBytes(dir.Path("outside/secret.txt"), kSecret);
  FakeUi ui;
  backup::TBackupFile archive(ui);
  bool swapped = false;
  archive.OnNeedDisk = [&](backup::TBackupFile&, std::uint16_t, bool&) { swapped = c.swap(dir); };
  bool refused = false;
  try {
    archive.Restore(dir.Path("x.0"), dir.Path("out"));
  } catch (const backup::EFOpenError&) {
    refused = true;
  }
  EXPECT_EQ(refused, swapped);
  EXPECT_EQ(ReadFileBytes(dir.Path("outside/secret.txt")), kSecret);
  if (PathExists(dir.Path("outside/second.txt"))) {
    EXPECT_EQ(ReadFileBytes(dir.Path("outside/second.txt")), "part1");
  }
  if (!swapped) {
    EXPECT_EQ(ReadFileBytes(dir.Path("out/a.txt")), "part1part2");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, ContinuedFileSwapTest,
    ::testing::Values(SwapCase{"ReplacedByHardLink", ReplacedByHardLink},
                      SwapCase{"ReplacedBySymbolicLink", ReplacedBySymbolicLink},
                      SwapCase{"GivenASecondName", GivenASecondName},
                      SwapCase{"ReplacedByAnotherFile", ReplacedByAnotherFile}),
    CaseName());

// ---- the destination held for the whole run -----------------------------------

#ifdef _WIN32
// Under Wine: the path of a Windows one on the Unix side; empty elsewhere.
std::string UnixPath(const std::string& path) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return std::string();
  char* name = unix_name(U8Path(path).wstring().c_str());
  const std::string text = name != nullptr ? name : "";
  HeapFree(GetProcessHeap(), 0, name);
  return text;
}

// Under Wine: starts a Unix shell on script, as another program of the
// machine would, and waits (within bounds) until done() says it has acted:
// Wine does not wait for a Unix process itself.
bool RunUnixShell(const std::string& script, const std::function<bool()>& done) {
  std::wstring command = U8Path("Z:\\bin\\sh -c \"" + script + "\"").wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int look = 0; look < 1000; ++look) {
    if (done()) return true;
    Sleep(10);
  }
  return false;
}

bool IsLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(U8Path(path).wstring().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
#endif

// Renames folder to moved and puts a link to target in its place, as another
// program of the machine would. On Windows only a process outside it can: the
// folder is held without delete sharing. Under Wine that is a Unix shell;
// elsewhere on Windows there is none.
bool SwapFolderForLink(const std::string& folder, const std::string& moved,
                       const std::string& target) {
#ifdef _WIN32
  if (UnixPath(folder).empty()) return false;
  return RunUnixShell("mv '" + UnixPath(folder) + "' '" + UnixPath(moved) + "' && ln -s '" +
                          UnixPath(target) + "' '" + UnixPath(folder) + "'",
                      [&] { return IsLink(folder) && PathExists(moved); });
#else
  std::error_code error;
  fs::rename(U8Path(folder), U8Path(moved), error);
  if (!error) fs::create_directory_symlink(U8Path(target), U8Path(folder), error);
  return !error;
#endif
}

// Wine's own removal would go through a Unix link to a folder.
void RemoveFolderLink(const std::string& link) {
#ifdef _WIN32
  RunUnixShell("rm '" + UnixPath(link) + "'", [&] { return !PathExists(link); });
#else
  fs::remove(U8Path(link));
#endif
}

// The files after the swap still go to the folder held since the start,
// under its new name: none of them lands where the link leads. Restored
// without stored folders, as the setup program does.
TEST(HeldDestination, RenamedAndReplacedByALinkMidRun) {
  constexpr int kFiles = 1000;
  constexpr int kSwapAfter = 300;
  TempDir dir;
  WriteFileBytes(dir.Path("outside/canary.txt"), kSecret);
  ArchiveBytes archive_bytes;
  archive_bytes.Header("T", kFiles);
  for (int i = 0; i < kFiles; ++i) {
    archive_bytes.File("C:\\data\\f" + std::to_string(i) + ".txt", "x");
  }
  archive_bytes.End().Save(dir.Path("x.0"));
  FakeUi ui;
  backup::TBackupFile archive(ui);
  int files = 0;
  bool swapped = false;
  archive.OnFileRestored = [&](backup::TBackupFile&, std::string&,
                               std::unique_ptr<backup::TFileStream>&) {
    if (++files == kSwapAfter) {
      swapped = SwapFolderForLink(dir.Path("out"), dir.Path("out.moved"), dir.Path("outside"));
    }
  };
  const bool restored = archive.Restore(dir.Path("x.0"), dir.Path("out"));
  if (!swapped) GTEST_SKIP() << "no other program can rename the folder here";
  EXPECT_TRUE(restored);
  EXPECT_EQ(ListFiles(dir.Path("outside")), std::vector<std::string>{"canary.txt"});
  EXPECT_EQ(ListFiles(dir.Path("out.moved")).size(), static_cast<std::size_t>(kFiles));
  RemoveFolderLink(dir.Path("out"));
}

}  // namespace
