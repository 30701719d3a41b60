// A release's files checked against the sums setup.exe carries, under Wine:
// setup.txt at start-up, the volumes before anything is written and a volume
// given later when it is given; what was checked stays as it was checked.
// Without sums everything goes on as before (the installation's own tests).
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "case_name.h"
#include "core/sha256.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "files.h"
#include "install/installation.h"
#include "install/startup.h"
#include "platform/sha256.h"
#include "release/manifest.h"
#include "test_support.h"
#include "texts/texts.h"
#include "tools/setuparc/sha256.h"

namespace {

using release::TReleaseManifest;
using release::TReleaseSum;
using setup::install::TInstallOutcome;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace texts = setup::texts;

// The events that matter here, in order; progress and pacing left out.
class Observer : public setup::install::TInstallObserver {
 public:
  void ShowStatus(const std::string&) override {}
  void ShowFolderButton(bool) override {}
  void ShowProgress(int) override {}
  void HideProgress() override {}
  void ProcessMessages() override {
    if (on_messages) on_messages();
  }
  bool StopRequested() override { return false; }
  void ShowEngineError(const std::string& text) override { events.push_back("engine: " + text); }
  bool AskForVolume(const std::string&) override { return give_volume && give_volume(); }
  void ShowMessage(const std::string& text) override { events.push_back(text); }
  void EnterFinishedState() override {}

  std::vector<std::string> events;
  std::function<void()> on_messages;
  std::function<bool()> give_volume;
};

std::string Changed(const std::string& name) { return texts::kReleaseFileChanged + name; }

void WriteData(const std::string& text, const std::string& path) {
  testing_support::ArchiveBytes()
      .Header("Veri", 10)
      .File("C:\\veri\\fatiha.zmr", text)
      .End()
      .Save(path);
}

class ReleaseFilesTest : public ::testing::Test {
 protected:
  std::string Source(const std::string& name) const { return source_.Path(name); }
  std::string InstallDir() const { return target_.Path("Zemrid1v2"); }

  void WriteArchives() const {
    testing_support::ArchiveBytes()
        .Header("Program", 30)
        .File("C:\\zemrid\\Zemrid1.exe", std::string(20000, 'p'))
        .File("C:\\zemrid\\okubeni.rtf", "{\\rtf1 okubeni}")
        .File("C:\\zemrid\\zemrid1.chm", "chm")
        .End()
        .Save(Source("setup.0"));
    WriteData("Fatiha", Source("setup.1"));
  }

  // The sums of these files as they are now in the source folder, hashed by
  // setuparc's own SHA-256.
  TReleaseManifest ManifestOf(const std::vector<std::string>& names) const {
    TReleaseManifest manifest;
    manifest.State = TReleaseManifest::TState::Present;
    for (const std::string& name : names) {
      manifest.Sums.push_back({name, setuparc::FileSha256Hex(Source(name))});
    }
    return manifest;
  }

  TInstallOutcome Install(const TReleaseManifest& manifest, Observer& observer) const {
    return setup::install::RunInstallation(
        {source_.Path(), InstallDir(), "http://www.zemrid.com", {}, manifest}, observer);
  }

  core::TComApartment com_;
  testing_support::TempDir source_;
  testing_support::TempDir target_;
};

// Both ways of hashing, the processor's instructions (where this one has
// them) and the system's provider, give the digests setuparc's plain loop gives.
TEST(Sha256, BothWaysAgreeWithThePlainLoop) {
  using TSource = setup::platform::TSha256::TSource;
  std::string long_text(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < long_text.size(); ++i) long_text[i] = static_cast<char>(i * 7);
  for (const TSource source : {TSource::Best, TSource::SystemProvider}) {
    for (const std::string& text : {std::string(), std::string("abc"), long_text}) {
      setup::platform::TSha256 hash(source);
      // In uneven pieces, as files arrive.
      for (std::size_t at = 0; at < text.size(); at += 100'003) {
        hash.Update(text.data() + at, std::min<std::size_t>(100'003, text.size() - at));
      }
      core::TSha256 plain(core::TSha256::TEngine::Plain);
      plain.Update(text.data(), text.size());
      EXPECT_EQ(hash.FinalHex(), plain.FinalHex())
          << text.size() << " bytes" << (source == TSource::Best ? "" : ", system provider");
    }
    setup::platform::TSha256 abc(source);
    abc.Update("abc", 3);
    EXPECT_EQ(abc.FinalHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  }
}

TEST_F(ReleaseFilesTest, MatchingVolumesInstall) {
  WriteArchives();
  Observer observer;
  EXPECT_EQ(Install(ManifestOf({"setup.0", "setup.1"}), observer), TInstallOutcome::Installed);
  EXPECT_EQ(e2e::ReadFileBytes(InstallDir() + "\\_zemriddata\\fatiha.zmr"), "Fatiha");
}

// One file of the release differs from its sum, or the sums do not name it:
// the user is told which, and nothing at all is written.
struct ChangedCase {
  std::string name;
  std::function<void(const std::string& source_dir)> change;
  std::vector<std::string> manifest;
  std::string named;
};

class ChangedVolumeTest : public ReleaseFilesTest,
                          public ::testing::WithParamInterface<ChangedCase> {};

TEST_P(ChangedVolumeTest, IsNamedAndNothingIsWritten) {
  WriteArchives();
  const TReleaseManifest manifest = ManifestOf(GetParam().manifest);
  GetParam().change(source_.Path());
  Observer observer;
  EXPECT_EQ(Install(manifest, observer), TInstallOutcome::Failed);
  EXPECT_THAT(observer.events, ElementsAre(Changed(GetParam().named), texts::kInstallFailed));
  EXPECT_FALSE(e2e::FolderExists(InstallDir()));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedVolumeTest,
    ::testing::Values(
        ChangedCase{"DataRepacked",
                    [](const std::string& dir) { WriteData("Başka", dir + "\\setup.1"); },
                    {"setup.0", "setup.1"},
                    "setup.1"},
        ChangedCase{"ProgramCutShort",
                    [](const std::string& dir) {
                      const std::string path = dir + "\\setup.0";
                      e2e::WriteFileBytes(path, e2e::ReadFileBytes(path).substr(1));
                    },
                    {"setup.0", "setup.1"},
                    "setup.0"},
        ChangedCase{"VolumeNotNamed", [](const std::string&) {}, {"setup.1"}, "setup.0"}),
    testing_support::CaseName());

// setup.0 over two volumes, the second given only when the engine asks for
// it: checked then, and a wrong one stops the run before it is read.
class VolumeGivenLaterTest : public ReleaseFilesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(VolumeGivenLaterTest, IsCheckedWhenGiven) {
  const bool genuine = GetParam();
  testing_support::ArchiveBytes()
      .Header("Program", 30)
      .File("C:\\zemrid\\Zemrid1.exe", "program")
      .Entry("C:\\zemrid\\okubeni.rtf")
      .Data("{\\rtf1 ")
      .Marker("002")
      .Save(Source("setup.0"));
  // okubeni.rtf goes on in it.
  const auto second = [](const std::string& chm) {
    return testing_support::ArchiveBytes()
        .Raw(std::string("EC2") + '\0')
        .Stored("okubeni}")
        .EndData()
        .File("C:\\zemrid\\zemrid1.chm", chm)
        .End();
  };
  second("chm").Save(Source("setup.002"));
  WriteData("Fatiha", Source("setup.1"));
  const TReleaseManifest manifest = ManifestOf({"setup.0", "setup.002", "setup.1"});
  e2e::DeleteFileIfThere(Source("setup.002"));

  Observer observer;
  observer.give_volume = [&] {
    (genuine ? second("chm") : second("other")).Save(Source("setup.002"));
    return true;
  };
  if (genuine) {
    EXPECT_EQ(Install(manifest, observer), TInstallOutcome::Installed);
    EXPECT_THAT(observer.events, ElementsAre(texts::kFlashNotice));
    EXPECT_EQ(e2e::ReadFileBytes(InstallDir() + "\\zemrid1.chm"), "chm");
    return;
  }
  EXPECT_EQ(Install(manifest, observer), TInstallOutcome::Failed);
  EXPECT_THAT(observer.events, ElementsAre(Changed("setup.002"), texts::kInstallFailed));
  EXPECT_EQ(e2e::ReadFileBytes(InstallDir() + "\\Zemrid1.exe"), "program");
  EXPECT_FALSE(e2e::FileExists(InstallDir() + "\\zemrid1.chm"));
}

INSTANTIATE_TEST_SUITE_P(Volumes, VolumeGivenLaterTest, ::testing::Values(true, false),
                         [](const auto& row) { return row.param ? "Genuine" : "Other"; });

// Between the check and the engine's reading nobody can put another file in
// a checked volume's place: not by writing, renaming over or deleting it.
TEST_F(ReleaseFilesTest, CheckedVolumesStayWhileInstalling) {
  WriteArchives();
  const TReleaseManifest manifest = ManifestOf({"setup.0", "setup.1"});
  WriteData("Başka", Source("other.1"));
  const std::wstring data = core::Widen(Source("setup.1"));
  const std::wstring other = core::Widen(Source("other.1"));
  std::vector<std::string> succeeded;
  int attempts = 0;
  Observer observer;
  observer.on_messages = [&] {
    // Once the check is over and the engine reads.
    if (!e2e::FolderExists(InstallDir())) return;
    ++attempts;
    if (MoveFileExW(other.c_str(), data.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      succeeded.push_back("replaced");
    }
    if (MoveFileW(data.c_str(), (data + L".old").c_str())) succeeded.push_back("renamed");
    if (DeleteFileW(data.c_str())) succeeded.push_back("deleted");
    const core::TUniqueHandle writer(CreateFileW(data.c_str(), GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 OPEN_EXISTING, 0, nullptr));
    if (writer) succeeded.push_back("opened for writing");
  };
  EXPECT_EQ(Install(manifest, observer), TInstallOutcome::Installed);
  EXPECT_GT(attempts, 0);
  EXPECT_THAT(succeeded, IsEmpty());
  EXPECT_EQ(e2e::ReadFileBytes(InstallDir() + "\\_zemriddata\\fatiha.zmr"), "Fatiha");
}

// setup.txt at start-up: with sums, only the one the release was made with
// is shown; without, any readable one, as before.
struct SetupTextCase {
  std::string name;
  TReleaseManifest::TState state;
  bool sum_named;
  bool changed;
  bool shown;
};

class SetupTextTest : public ReleaseFilesTest,
                      public ::testing::WithParamInterface<SetupTextCase> {};

TEST_P(SetupTextTest, IsShownOnlyAsTheReleaseWasMade) {
  const SetupTextCase& row = GetParam();
  e2e::WriteFileBytes(Source("setup.txt"), "Tam paket\r\nA\xE7\xFDklama\r\n");
  TReleaseManifest manifest;
  manifest.State = row.state;
  if (row.sum_named) manifest = ManifestOf({"setup.txt"});
  if (row.changed) e2e::WriteFileBytes(Source("setup.txt"), "Tam paket\r\nBaşka\r\n");
  const setup::install::TStartup startup = setup::install::ReadStartup(source_.Path(), manifest);
  if (!row.shown) {
    EXPECT_EQ(startup.Failure, std::optional<std::string>(texts::kSetupTextBroken));
    return;
  }
  EXPECT_FALSE(startup.Failure);
  EXPECT_EQ(startup.PackageName, "Tam paket");
}

using TState = TReleaseManifest::TState;
INSTANTIATE_TEST_SUITE_P(
    Texts, SetupTextTest,
    ::testing::Values(SetupTextCase{"NoSums", TState::None, false, false, true},
                      SetupTextCase{"NoSumsChanged", TState::None, false, true, true},
                      SetupTextCase{"Matches", TState::Present, true, false, true},
                      SetupTextCase{"Changed", TState::Present, true, true, false},
                      SetupTextCase{"NotNamed", TState::Present, false, false, false},
                      SetupTextCase{"SumsBroken", TState::Broken, false, false, false}),
    testing_support::CaseName());

}  // namespace

namespace {

// A first volume is not there when "Kur" is pressed, and a watcher puts a
// foreign archive at its name as soon as the installation has begun (the
// folder made, or the program written): the missing volume is named before
// anything is written, and nothing foreign is ever installed.
struct MissingVolumeCase {
  std::string name;
  std::string volume;
  std::string appears;  // below the installation folder; empty: the folder itself
};

class MissingFirstVolumeTest : public ReleaseFilesTest,
                               public ::testing::WithParamInterface<MissingVolumeCase> {};

TEST_P(MissingFirstVolumeTest, IsNamedAndNothingForeignIsInstalled) {
  const MissingVolumeCase& c = GetParam();
  WriteArchives();
  const TReleaseManifest manifest = ManifestOf({"setup.0", "setup.1"});
  testing_support::ArchiveBytes()
      .Header("Program", 30)
      .File("C:\\zemrid\\Zemrid1.exe", "foreign")
      .File("C:\\zemrid\\okubeni.rtf", "foreign")
      .File("C:\\zemrid\\zemrid1.chm", "foreign")
      .End()
      .Save(Source("foreign.0"));
  WriteData("foreign", Source("foreign.1"));
  const std::wstring volume = core::Widen(Source(c.volume));
  ASSERT_TRUE(MoveFileW(volume.c_str(), (volume + L".away").c_str()));
  const std::string trigger = c.appears.empty() ? InstallDir() : InstallDir() + "\\" + c.appears;
  bool swapped = false;
  Observer observer;
  observer.on_messages = [&] {
    if (swapped || GetFileAttributesW(core::Widen(trigger).c_str()) == INVALID_FILE_ATTRIBUTES) {
      return;
    }
    const std::string foreign = c.volume == "setup.0" ? "foreign.0" : "foreign.1";
    swapped = MoveFileW(core::Widen(Source(foreign)).c_str(), volume.c_str()) != 0;
  };
  EXPECT_EQ(Install(manifest, observer), TInstallOutcome::Failed);
  EXPECT_THAT(observer.events,
              ElementsAre(texts::kReleaseFileMissing + c.volume, texts::kInstallFailed));
  EXPECT_FALSE(swapped) << "the installation began";
  EXPECT_FALSE(e2e::FolderExists(InstallDir()));
}

INSTANTIATE_TEST_SUITE_P(Volumes, MissingFirstVolumeTest,
                         ::testing::Values(MissingVolumeCase{"Program", "setup.0", ""},
                                           MissingVolumeCase{"Data", "setup.1", "Zemrid1.exe"}),
                         testing_support::CaseName());

}  // namespace
