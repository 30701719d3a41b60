// setup.exe, kaldir.exe and setuparc.exe run from a folder that other programs can write
// to: DLLs planted there under the names Windows looks for beside a program
// must never load. Each case plants the mark DLL under those names, with Wine
// told to prefer them as Windows would, and looks for the marks it leaves.
#include "planted_dll.h"

#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <optional>
#include <string>
#include <vector>

#include "core/win32_handles.h"
#include "files.h"
#include "input.h"
#include "process.h"
#include "setup_fixture.h"
#include "texts/texts.h"

namespace e2e {
namespace {

using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// The same folder and program for a run started by the case itself.
Process StartIn(const std::string& folder, const std::string& program,
                const std::vector<std::string>& arguments) {
  StartOptions options;
  options.arguments = arguments;
  options.working_folder = "C:\\windows";  // not the planted folder
  return Process::Start(folder + "\\" + program, options);
}

// The control: the probe imports dwmapi.dll and loads the other names by bare
// name, so every planted DLL must leave its mark. Without it, a case below
// could see no mark because the marks or Wine's overrides do not work.
TEST(PlantedDllTest, AProgramThatSearchesItsFolderLoadsEveryPlantedDll) {
  const std::string folder = "C:\\Sonda";
  CreateFolders(folder);
  CopyFileTo(MarkProbePath(), folder + "\\dll_mark_probe.exe");
  PlantMarkDlls(folder, "dll_mark_probe.exe");

  Process probe = StartIn(folder, "dll_mark_probe.exe", PlantedDllNames());
  EXPECT_EQ(probe.WaitForExit(kStepTimeout), std::optional<DWORD>(0));
  std::vector<std::string> expected;
  for (const std::string& name : PlantedDllNames()) {
    expected.push_back(folder + "\\dll_mark_probe.exe loaded " + folder + "\\" + name);
  }
  EXPECT_THAT(MarksIn(folder), UnorderedElementsAreArray(expected));
}

TEST(PlantedDllTest, SetuparcExtractLoadsNoDllFromItsFolder) {
  const std::string folder = "C:\\Arşiv aracı";
  const std::string destination = "C:\\Çıktı";
  CreateFolders(folder);
  CopyFileTo(SetuparcExePath(), folder + "\\setuparc.exe");
  CopyFileTo(DemoDistributionFolder() + "\\setup.0", folder + "\\setup.0");
  PlantMarkDlls(folder, "setuparc.exe");

  Process setuparc =
      StartIn(folder, "setuparc.exe", {"extract", folder + "\\setup.0", destination});
  EXPECT_EQ(setuparc.WaitForExit(kStepTimeout), std::optional<DWORD>(0));
  EXPECT_TRUE(FileExists(destination + "\\Zemrid1.exe")) << "nothing extracted";
  EXPECT_THAT(MarksIn(folder), IsEmpty());
}

// The uninstaller runs from the installation folder, which may be writable
// by anyone: started there without an installation, it says so and ends.
TEST(PlantedDllTest, UninstallerLoadsNoDllFromItsFolder) {
  const std::string folder = "C:\\Kurulu program";
  CreateFolders(folder);
  CopyFileTo(KaldirExePath(), folder + "\\kaldir.exe");
  PlantMarkDlls(folder, "kaldir.exe");

  Process kaldir = StartIn(folder, "kaldir.exe", {});
  const MessageBoxInfo box = WaitForMessageBox(kaldir.Id(), kStepTimeout);
  EXPECT_EQ(box.text, setup::texts::kUninstallNotInstalled);
  PressMessageBoxButton(box, "OK");
  EXPECT_EQ(kaldir.WaitForExit(kStepTimeout), std::optional<DWORD>(1));
  EXPECT_THAT(MarksIn(folder), IsEmpty());
}

class PlantedDllSetupTest : public SetupTest {
 protected:
  // Also after a case whose steps failed: a planted DLL may be the reason.
  void TearDown() override {
    SetupTest::TearDown();
    if (!Distribution().empty()) {
      EXPECT_THAT(MarksIn(Distribution()), IsEmpty());
    }
  }
};

// Start-up (pictures, setup.txt, registry), a screen reader's question, a whole installation
// (archives, shortcuts, document types, the Flash probe and notice) and "TAMAM" (the read-me opened
// through the shell); TearDown looks for the marks.
TEST_F(PlantedDllSetupTest, InstallationLoadsNoDllFromTheDistributionFolder) {
  MakeDemoDistribution();
  PlantMarkDlls(Distribution(), "setup.exe");
  RecordWebOpens();
  RecordDocumentOpens(".rtf");
  StartSetup();
  WaitForStartUp();
  // A screen reader's question makes setup.exe load oleacc.dll, which is planted too.
  const core::TComApartment com;
  core::TComPtr<IAccessible> button;
  EXPECT_EQ(AccessibleObjectFromWindow(Button(kInstallButton).handle, OBJID_CLIENT,
                                       __uuidof(IAccessible), button.receive_void()),
            S_OK);

  Click(Button(kInstallButton).handle);
  const MessageBoxInfo notice = WaitForMessageBox();
  EXPECT_EQ(notice.text, kFlashNotice);
  PressMessageBoxButton(notice, "OK");
  EXPECT_EQ(WaitForText(kFolderLabel, kFinishedText), kFinishedText);
  Click(Button(kFinishedButton).handle);
  EXPECT_EQ(WaitForExit(), std::optional<DWORD>(0));
}

}  // namespace
}  // namespace e2e
