// GetProgramsFolder and CreateSpecialSubfolder under Wine, with the user's
// Programs folder moved where the test wants it ("User Shell Folders", which
// the shell reads).
#include "shell/special_folders.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <memory>
#include <ostream>
#include <string>

#include "case_name.h"
#include "common.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "driver/registry.h"
#include "files.h"
#include "key_rights.h"

namespace {

using setup::shell::CreateSpecialSubfolder;
using setup::shell::GetProgramsFolder;

constexpr char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char kUserShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

constexpr char kPrograms[] = "C:\\Başlat Deneme\\Programlar";

class SpecialFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    e2e::CreateFolders(kPrograms);
    e2e::SetRegistryString(HKEY_CURRENT_USER, kUserShellFoldersKey, "Programs", kPrograms);
  }

  core::TComApartment com_;
};

// ---------------------------------------------------------------------------
// GetProgramsFolder: the shell's answer, else the "Shell Folders" value.

TEST_F(SpecialFolderTest, ProgramsFolderIsTheShellsAnswer) {
  // A stale legacy value does not count while the shell answers.
  e2e::SetRegistryString(HKEY_CURRENT_USER, kShellFoldersKey, "Programs", "C:\\Eski Programlar");
  EXPECT_EQ(GetProgramsFolder(), kPrograms);
}

// Renames a folder for the scope and back at its end.
class FolderAside {
 public:
  explicit FolderAside(const std::string& folder) : folder_(folder), aside_(folder + ".kenarda") {
    if (!MoveFileW(core::Widen(folder_).c_str(), core::Widen(aside_).c_str())) {
      e2e::ThrowLastError("MoveFileW " + folder_);
    }
  }
  ~FolderAside() { MoveFileW(core::Widen(aside_).c_str(), core::Widen(folder_).c_str()); }
  FolderAside(const FolderAside&) = delete;
  FolderAside& operator=(const FolderAside&) = delete;

 private:
  std::string folder_;
  std::string aside_;
};

std::string Expanded(const std::string& text) {
  wchar_t buffer[MAX_PATH] = {};
  ExpandEnvironmentStringsW(core::Widen(text).c_str(), buffer, MAX_PATH);
  return core::Narrow(buffer);
}

struct NoAnswerCase {
  const char* name;
  const char* shell_folders_value;  // nullptr: missing
  const char* expected;
};

void PrintTo(const NoAnswerCase& row, std::ostream* out) { *out << row.name; }

class ProgramsFolderWithoutShellAnswerTest : public SpecialFolderTest,
                                             public ::testing::WithParamInterface<NoAnswerCase> {};

// The shell has no answer when the Programs folder it is told about does not
// exist and neither does its default one. Wine writes the folder it looked
// for into "Shell Folders" before it gives up, and takes its default folder
// when it cannot write there; the test keeps "Shell Folders" read-only, so the
// value it set is what the fallback finds.
TEST_P(ProgramsFolderWithoutShellAnswerTest, IsTheShellFoldersValue) {
  const NoAnswerCase& row = GetParam();
  const FolderAside default_folder(
      Expanded("%USERPROFILE%\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"));
  e2e::SetRegistryString(HKEY_CURRENT_USER, kUserShellFoldersKey, "Programs",
                         "C:\\Olmayan\\Programlar");
  if (row.shell_folders_value != nullptr) {
    e2e::SetRegistryString(HKEY_CURRENT_USER, kShellFoldersKey, "Programs",
                           row.shell_folders_value);
  } else {
    e2e::DeleteRegistryValue(HKEY_CURRENT_USER, kShellFoldersKey, "Programs");
  }
  const shell_test::DeniedKeyWrites read_only(HKEY_CURRENT_USER, kShellFoldersKey);
  {
    LPITEMIDLIST location = nullptr;
    const HRESULT result = SHGetSpecialFolderLocation(nullptr, CSIDL_PROGRAMS, &location);
    CoTaskMemFree(location);
    ASSERT_TRUE(FAILED(result)) << "the shell still knows a Programs folder";
  }
  EXPECT_EQ(GetProgramsFolder(), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ProgramsFolderWithoutShellAnswerTest,
                         ::testing::Values(NoAnswerCase{"value", "C:\\Yedek Programlar",
                                                        "C:\\Yedek Programlar"},
                                           NoAnswerCase{"no_value", nullptr, ""}),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// CreateSpecialSubfolder: one level inside a special folder.

struct SubfolderCase {
  const char* name;
  const char* subfolder;
  int folder_id;
  bool exists_before;
  bool result;
  const char* made;  // the folder that exists afterwards; nullptr: none
};

void PrintTo(const SubfolderCase& row, std::ostream* out) { *out << row.name; }

class SubfolderTest : public SpecialFolderTest,
                      public ::testing::WithParamInterface<SubfolderCase> {};

TEST_P(SubfolderTest, IsCreatedOrFoundInTheSpecialFolder) {
  const SubfolderCase& row = GetParam();
  const std::string path = std::string(kPrograms) + "\\" + row.subfolder;
  if (row.exists_before) e2e::CreateFolders(path);
  EXPECT_EQ(CreateSpecialSubfolder(row.subfolder, row.folder_id), row.result);
  if (row.made != nullptr) {
    EXPECT_TRUE(e2e::FolderExists(row.made)) << row.made;
  } else {
    EXPECT_FALSE(e2e::FolderExists(path)) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SubfolderTest,
    ::testing::Values(
        SubfolderCase{"new", "Zemrid-1 v2.0", CSIDL_PROGRAMS, false, true,
                      "C:\\Başlat Deneme\\Programlar\\Zemrid-1 v2.0"},
        SubfolderCase{"existing", "Var Olan Grup", CSIDL_PROGRAMS, true, true,
                      "C:\\Başlat Deneme\\Programlar\\Var Olan Grup"},
        SubfolderCase{"turkish_letters", "Kur'an Araştırma Şğİ", CSIDL_PROGRAMS, false, true,
                      "C:\\Başlat Deneme\\Programlar\\Kur'an Araştırma Şğİ"},
        // One level only: a missing parent is not made.
        SubfolderCase{"two_levels", "Olmayan Üst\\Grup", CSIDL_PROGRAMS, false, false, nullptr},
        SubfolderCase{"unknown_special_folder", "Bilinmeyen", 0x7777, false, false, nullptr}),
    testing_support::CaseName());

}  // namespace
