// The installation routine under Wine, without a window: a recording observer
// stands in for the setup window; the archives, folders, registry and shell
// are the prefix's own.
#include "install/installation.h"

#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "build_settings.h"
#include "case_name.h"
#include "common.h"
#include "core/win32_handles.h"
#include "driver/registry.h"
#include "files.h"
#include "shell_open.h"
#include "test_support.h"
#include "texts/texts.h"

namespace {

using setup::install::TInstallOutcome;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
namespace texts = setup::texts;

constexpr e2e::Milliseconds kOpenTimeout(30000);

// What the routine showed, in order; progress apart, as it comes with every block.
class RecordingObserver : public setup::install::TInstallObserver {
 public:
  // Each event starts with a prefix for its kind, the same one Status() and Message() build below,
  // so expected lists compare as plain strings.
  void ShowStatus(const std::string& text) override { events.push_back("status: " + text); }
  void ShowFolderButton(bool visible) override {
    events.push_back(visible ? "folder button shown" : "folder button hidden");
  }
  void ShowProgress(int percent) override { progress.push_back(percent); }
  void HideProgress() override { events.push_back("progress hidden"); }
  void ProcessMessages() override { ++messages_processed; }
  // Calling an empty std::function throws, so it is tested first; a case that sets no stop is
  // never asked to end early.
  bool StopRequested() override { return stop && stop(); }
  void ShowEngineError(const std::string& text) override {
    events.push_back("engine error: " + text);
  }
  // Answers no each time, as nobody is there to supply a volume. The recorded event makes an exact
  // event list fail if a run asks unexpectedly.
  bool AskForVolume(const std::string& text) override {
    events.push_back("volume: " + text);
    return false;
  }
  void ShowMessage(const std::string& text) override { events.push_back("message: " + text); }
  void EnterFinishedState() override { events.push_back("finished"); }

  std::vector<std::string> events;
  std::vector<int> progress;
  int messages_processed = 0;
  std::function<bool()> stop;
};

std::string Status(const std::string& text) { return "status: " + text; }
std::string Message(const std::string& text) { return "message: " + text; }

const std::string kFlashPage = std::string("http://") + setup::kFlashHost +
                               "/shockwave/download/triggerpages_mmcom/flash.html";

// The folders the routine works in, made fresh for each case.
class InstallationTest : public ::testing::Test {
 protected:
  // Clearing comes first so that OpenedSoFar and WaitForOpened report only what this case opens.
  // With the recorder registered for http, the Flash page goes to it and not to a browser.
  InstallationTest() {
    e2e::ClearOpened();
    e2e::RegisterOpenRecorderForScheme(e2e::WindowsPathFromUnix(ZEMRID_E2E_RECORDER_EXE), "http");
  }

  // zemrid1.chm is the last entry, and the cases rely on that: they take its presence in the
  // target as the sign that the whole archive was extracted. A new entry belongs before it.
  void WriteProgramArchive() const {
    testing_support::ArchiveBytes()
        .Header("Program", 30)
        .File("C:\\zemrid\\Zemrid1.exe", std::string(20000, 'p'))
        .File("C:\\zemrid\\okubeni.rtf", "{\\rtf1 okubeni}")
        .File("C:\\zemrid\\zemrid1.chm", "chm")
        .End()
        .Save(Source("setup.0"));
  }
  // The entry's own folder, C:\veri, is not where the file ends up: ExpectInstalled looks for it
  // in _zemriddata under the install folder.
  void WriteDataArchive() const {
    testing_support::ArchiveBytes()
        .Header("Veri", 10)
        .File("C:\\veri\\fatiha.zmr", "Fatiha")
        .End()
        .Save(Source("setup.1"));
  }

  std::string Source(const std::string& name) const { return source_.Path(name); }
  setup::install::TInstallPlan Plan(const std::string& install_dir) const {
    return {source_.Path(), install_dir, "http://www.zemrid.com", {}};
  }

  // What a successful run shows, the Flash notice last (the prefix has no Flash Player).
  static std::vector<std::string> SuccessEvents() {
    // Compared element by element, so an extra event, such as an engine error, fails a case just
    // as a missing one does.
    return {"folder button hidden",
            Status(texts::kInstalling),
            "progress hidden",
            Status(texts::kInstallFinished),
            "finished",
            Message(texts::kFlashNotice)};
  }
  static std::vector<std::string> FailureEvents(const std::string& install_dir,
                                                const std::vector<std::string>& engine) {
    // With the one engine error "Compression error" the list has seven entries: these two, the
    // error, and the four that close every failure. The last of them puts the folder's path back
    // in the status line, beside the button that is shown again.
    std::vector<std::string> events = {"folder button hidden", Status(texts::kInstalling)};
    for (const std::string& error : engine) events.push_back("engine error: " + error);
    for (const std::string& event : {std::string("progress hidden"), Message(texts::kInstallFailed),
                                     std::string("folder button shown"), Status(install_dir)}) {
      events.push_back(event);
    }
    return events;
  }

  // Looks at the disk and the registry, not at the observer, so a run that only reports success
  // does not pass.
  void ExpectInstalled(const std::string& install_dir) const {
    EXPECT_EQ(e2e::ReadFileBytes(install_dir + "\\Zemrid1.exe"), std::string(20000, 'p'));
    EXPECT_EQ(e2e::ReadFileBytes(install_dir + "\\_zemriddata\\fatiha.zmr"), "Fatiha");
    // Neither archive has an entry for these folders, so the routine must make them itself.
    for (const char* folder : {"\\_calisma", "\\_kullanicidata"}) {
      EXPECT_TRUE(e2e::FolderExists(install_dir + folder)) << folder;
    }
    // The value names this run's folder, so after a second run it must point to the second one.
    // For the folder C:\Z it reads "C:\Z\Zemrid1.Exe" "%1", both parts quoted so that spaces do
    // not split them.
    EXPECT_EQ(e2e::ReadRegistryString(HKEY_CLASSES_ROOT, "zmr\\Shell\\Default_Action\\command", ""),
              "\"" + install_dir + "\\Zemrid1.Exe\" \"%1\"");
    EXPECT_TRUE(
        e2e::FolderExists(e2e::SpecialFolderPath(CSIDL_PROGRAMS) + "\\" + texts::kProgramGroup));
  }

  // Declared first, so COM is ready before the folders and the constructor's body, and is released
  // after the folders are gone.
  core::TComApartment com_;
  testing_support::TempDir source_;
  testing_support::TempDir target_;
};

TEST_F(InstallationTest, InstallsThenShowsTheFlashNotice) {
  WriteProgramArchive();
  WriteDataArchive();
  RecordingObserver observer;
  const std::string install_dir = target_.Path("Zemrid1v2");
  EXPECT_EQ(RunInstallation(Plan(install_dir), observer), TInstallOutcome::Installed);
  EXPECT_THAT(observer.events, ElementsAreArray(SuccessEvents()));
  // An ASSERT, because front() and back() on an empty vector are undefined.
  ASSERT_FALSE(observer.progress.empty());
  EXPECT_EQ(observer.progress.front(), 0);
  EXPECT_EQ(observer.progress.back(), 100);
  // One scale runs over both archives: starting the second must not set the bar back. Equal
  // neighbours are allowed.
  EXPECT_TRUE(std::is_sorted(observer.progress.begin(), observer.progress.end()));
  EXPECT_GT(observer.messages_processed, 0) << "no messages handled between blocks";
  ExpectInstalled(install_dir);
  // The page is opened through another program, which may record it after RunInstallation has
  // returned; hence the wait.
  EXPECT_THAT(e2e::WaitForOpened(1, kOpenTimeout), ElementsAre(kFlashPage));
}

// ---------------------------------------------------------------------------
// Each failure: what the engine reported itself, then the one message.

enum class Damage { kNoProgram, kNoData, kBadBlock, kProgramCutShort, kUnreadableHeader };

struct FailureCase {
  const char* name;
  Damage damage;
  std::vector<std::string> engine_errors;
  // True only where setup.0 is whole and the run fails later.
  bool program_files_installed;
};

// Without this GoogleTest prints the raw bytes of a failing row. It finds the function by
// argument-dependent lookup, so it must stay in the namespace of FailureCase.
void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }

class FailureTest : public InstallationTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, ShowsTheMessageAndLetsTheUserTryAgain) {
  const FailureCase& row = GetParam();
  // Both archives start out whole, so each row fails through its one damage alone.
  WriteProgramArchive();
  WriteDataArchive();
  switch (row.damage) {
    case Damage::kNoProgram:
      e2e::DeleteFileIfThere(Source("setup.0"));
      break;
    case Damage::kNoData:
      e2e::DeleteFileIfThere(Source("setup.1"));
      break;
    case Damage::kBadBlock:
      // The block claims four bytes and has four, so reading it succeeds and inflating it fails:
      // 78 9c is a valid zlib header, but the low bits of the next ff select deflate's reserved
      // block type.
      testing_support::ArchiveBytes()
          .Header("Program", 3)
          .Entry("C:\\zemrid\\Zemrid1.exe")
          .Signature()
          .Int(4)
          .Raw("\x78\x9c\xff\xff")
          .EndData()
          .End()
          .Save(Source("setup.0"));
      break;
    case Damage::kProgramCutShort: {
      // Read completely before the same path is written again with only its first 1000 bytes.
      const std::string whole = e2e::ReadFileBytes(Source("setup.0"));
      e2e::WriteFileBytes(Source("setup.0"), whole.substr(0, 1000));
      break;
    }
    case Damage::kUnreadableHeader:
      e2e::WriteFileBytes(Source("setup.0"), std::string(2, '\x05'));
      break;
  }
  RecordingObserver observer;
  const std::string install_dir = target_.Path("Zemrid1v2");
  EXPECT_EQ(RunInstallation(Plan(install_dir), observer), TInstallOutcome::Failed);
  EXPECT_THAT(observer.events, ElementsAreArray(FailureEvents(install_dir, row.engine_errors)));
  // Only data_archive_missing expects the file: setup.0 is extracted before setup.1 is missed, and
  // the failure does not take the extracted files away again.
  EXPECT_EQ(e2e::FileExists(install_dir + "\\zemrid1.chm"), row.program_files_installed);
  // In every row but data_archive_missing setup.1 is intact, so this shows that a failed program
  // archive ends the run before the data archive.
  EXPECT_FALSE(e2e::FileExists(install_dir + "\\_zemriddata\\fatiha.zmr"));
  EXPECT_THAT(e2e::OpenedSoFar(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Damages, FailureTest,
    ::testing::Values(
        FailureCase{"program_archive_missing", Damage::kNoProgram, {}, false},
        FailureCase{"data_archive_missing", Damage::kNoData, {}, true},
        FailureCase{"block_does_not_inflate", Damage::kBadBlock, {"Compression error"}, false},
        FailureCase{"program_archive_ends_inside_a_file",
                    Damage::kProgramCutShort,
                    {"Cannot read file"},
                    false},
        FailureCase{"unreadable_header", Damage::kUnreadableHeader, {}, false}),
    testing_support::CaseName());

// A second run after a failure installs everything into the then-current folder.
TEST_F(InstallationTest, RunsAgainAfterAFailure) {
  // Without setup.1 the first run must fail, after the program files have gone into the first
  // folder.
  WriteProgramArchive();
  RecordingObserver first;
  const std::string first_dir = target_.Path("Birinci\\Zemrid1v2");
  e2e::CreateFolders(target_.Path("Birinci"));
  EXPECT_EQ(RunInstallation(Plan(first_dir), first), TInstallOutcome::Failed);

  WriteDataArchive();
  // A new observer, so that the events of the failed run do not precede those compared below.
  RecordingObserver second;
  const std::string second_dir = target_.Path("İkinci\\Zemrid1v2");
  e2e::CreateFolders(target_.Path("İkinci"));
  EXPECT_EQ(RunInstallation(Plan(second_dir), second), TInstallOutcome::Installed);
  EXPECT_THAT(second.events, ElementsAreArray(SuccessEvents()));
  ExpectInstalled(second_dir);
  EXPECT_THAT(e2e::WaitForOpened(1, kOpenTimeout), ElementsAre(kFlashPage));
}

// The user ends the program while the archives are extracted: the run stops
// after the current block, shows nothing more and leaves the rest undone.
TEST_F(InstallationTest, StopsWhenTheUserEndsTheProgram) {
  WriteProgramArchive();
  WriteDataArchive();
  RecordingObserver observer;
  // Turns true at the second progress report: with one value recorded the size is 1 and the run
  // goes on, with two it ends at the next question. The lambda refers to the observer that holds
  // it, so that observer must not be copied or moved.
  observer.stop = [&observer] { return observer.progress.size() >= 2; };
  const std::string install_dir = target_.Path("Zemrid1v2");
  EXPECT_EQ(RunInstallation(Plan(install_dir), observer), TInstallOutcome::Stopped);
  // Unlike after a failure, the bar is hidden but no message, folder button or path follows.
  EXPECT_THAT(observer.events,
              ElementsAre("folder button hidden", Status(texts::kInstalling), "progress hidden"));
  EXPECT_FALSE(e2e::FileExists(install_dir + "\\zemrid1.chm"));
  // The work that comes after extraction was not begun either.
  EXPECT_FALSE(e2e::FolderExists(install_dir + "\\_calisma"));
  EXPECT_THAT(e2e::OpenedSoFar(), IsEmpty());
}

}  // namespace
