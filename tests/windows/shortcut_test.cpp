// CreateShortcut under Wine: real shortcut files in folders named by the real
// registry, loaded back through the shell's link object.
#include "shell/shortcut.h"

#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "case_name.h"
#include "core/win32_handles.h"
#include "driver/registry.h"
#include "files.h"
#include "link_reader.h"
#include "registry_tree.h"
#include "shell/shell_error.h"

namespace {

using setup::shell::CreateShortcut;
using setup::shell::ShortcutLocation;
using setup::shell::slDesktop;
using setup::shell::slFolder;
using setup::shell::slQuickLaunch;
using setup::shell::slSendTo;
using setup::shell::slStartMenu;

// Parent of both Shell Folders keys below, as GrpConv is of MapGroups: putting a parent aside
// takes the folder values under it away as well.
constexpr char kExplorerKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";
constexpr char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char kUserShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr char kGrpConvKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\GrpConv";
constexpr char kMapGroupsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups";

// The folders the registry names for this test, with spaces and Turkish letters.
constexpr char kDesktop[] = "C:\\Masaüstü Deneme";
constexpr char kSendTo[] = "C:\\Gönder Deneme";
constexpr char kStartMenu[] = "C:\\Başlat Menüsü Deneme";
constexpr char kQuickLaunch[] = "C:\\Hızlı Başlat Deneme";
constexpr char kGroup[] = "C:\\Program Grubu\\Zemrid-1 v2.0";
constexpr char kSubfolder[] = "Alt Klasör";

// A location given by number instead of by name. The tables expect an empty result for it, even
// with an existing folder passed along.
constexpr ShortcutLocation kLocation5 = static_cast<ShortcutLocation>(5);

// Gives nine folders: the group, then four locations, each followed by its subfolder. SetUp
// creates them and AnywhereHolds searches them, so a folder added here is covered by both.
std::vector<std::string> AllFolders() {
  std::vector<std::string> folders = {kGroup};
  for (const char* folder : {kDesktop, kSendTo, kStartMenu, kQuickLaunch}) {
    folders.push_back(folder);
    folders.push_back(std::string(folder) + "\\" + kSubfolder);
  }
  return folders;
}

class ShortcutTest : public ::testing::Test {
 protected:
  // Runs before each case and writes every value and folder again, so a case may delete a registry
  // value without putting it back.
  void SetUp() override {
    // Wine refreshes "Shell Folders\Desktop" from "User Shell Folders" when a process
    // first uses the shell's desktop folder (SetPath does): point both at the test's
    // folder, and let that first use happen here rather than inside a case.
    e2e::SetRegistryString(HKEY_CURRENT_USER, kUserShellFoldersKey, "Desktop", kDesktop);
    e2e::CreateFolders(kDesktop);
    {
      // The interface is released at the end of this block; only the first use matters, not the
      // pointer.
      core::TComPtr<IShellFolder> desktop;
      ASSERT_EQ(SHGetDesktopFolder(desktop.receive()), S_OK);
    }
    // Written after the shell's first use of the desktop folder, so that the refresh cannot have
    // the last word on this value.
    e2e::SetRegistryString(HKEY_CURRENT_USER, kShellFoldersKey, "Desktop", kDesktop);
    e2e::SetRegistryString(HKEY_CURRENT_USER, kShellFoldersKey, "SendTo", kSendTo);
    e2e::SetRegistryString(HKEY_CURRENT_USER, kShellFoldersKey, "Start Menu", kStartMenu);
    e2e::SetRegistryString(HKEY_CURRENT_USER, kMapGroupsKey, "Quick Launch", kQuickLaunch);
    for (const std::string& folder : AllFolders()) e2e::CreateFolders(folder);
  }

  // Whether any folder of the test, or the current one, holds the file.
  static bool AnywhereHolds(const std::string& file_name) {
    for (const std::string& folder : AllFolders()) {
      if (e2e::FileExists(folder + "\\" + file_name)) return true;
    }
    // A bare name is looked up in the current folder, where a shortcut would land if it were saved
    // without any folder.
    return e2e::FileExists(file_name);
  }

  // Constructed with the fixture, so COM is ready on this thread before SetUp asks for the desktop
  // folder and until the case is over.
  core::TComApartment com_;
};

// ---------------------------------------------------------------------------
// Every location, with and without subfolder, file and URL targets.

struct ShortcutCase {
  const char* name;
  const char* target;
  ShortcutLocation location;
  // Without the extension; the test adds ".lnk". The fixture does not delete shortcuts afterwards,
  // so each row has a link name of its own: a file left by one row cannot upset another row's
  // check that nothing was saved.
  const char* link_name;
  const char* folder;
  const char* work_dir;
  const char* arguments;
  const char* description;
  // Empty when the location yields no folder at all. A path can be returned although nothing was
  // saved, as for a missing subfolder, so this and the next field are checked separately.
  const char* returned;  // the path CreateShortcut returns
  bool saved;            // whether the file is there afterwards
  // What the saved shortcut holds.
  const char* working_folder;
  // The target's path; nullptr for a target that is no full path (a URL, a
  // bare program name), whose item is named after the target.
  const char* target_path;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in failures instead
// of its raw bytes.
void PrintTo(const ShortcutCase& row, std::ostream* out) { *out << row.name; }

class ShortcutTableTest : public ShortcutTest,
                          public ::testing::WithParamInterface<ShortcutCase> {};

// Checks the returned path first, then either that no file or folder appeared, or what the saved
// file holds when it is read back. Rows that are not saved return early, so their last two fields
// are never compared.
TEST_P(ShortcutTableTest, CreatesTheShortcutWhereTheLocationSays) {
  const ShortcutCase& row = GetParam();
  const std::string returned = CreateShortcut(row.target, row.location, row.link_name, row.folder,
                                              row.work_dir, row.arguments, row.description);
  EXPECT_EQ(returned, row.returned);

  const std::string file_name = std::string(row.link_name) + ".lnk";
  if (!row.saved) {
    EXPECT_FALSE(AnywhereHolds(file_name));
    if (*row.returned != '\0') {
      // The missing folder is not among those AnywhereHolds searches, so the returned path is
      // checked by itself.
      EXPECT_FALSE(e2e::FileExists(row.returned));
      // The subfolder (or the slFolder folder) is not created either.
      const std::string folder = returned.substr(0, returned.find_last_of('\\'));
      // For "desktop_missing_subfolder" the returned path is cut at its last backslash to
      // "C:\Masaüstü Deneme\Olmayan", which must still be missing.
      EXPECT_FALSE(e2e::FolderExists(folder)) << folder;
    }
    return;
  }
  // Stops the case here when the file is missing, as there would be nothing to read back.
  ASSERT_TRUE(e2e::FileExists(row.returned)) << row.returned;
  const e2e::LinkContents link = e2e::ReadLink(row.returned);
  if (row.target_path != nullptr) {
    EXPECT_EQ(link.path, row.target_path);
  } else {
    EXPECT_EQ(link.item_name, row.target);
  }
  EXPECT_EQ(link.working_folder, row.working_folder);
  EXPECT_EQ(link.arguments, row.arguments);
  EXPECT_EQ(link.description, row.description);
}

constexpr char kProgram[] = "C:\\Program Files\\Zemrid1v2\\Zemrid1.Exe";
// The trailing backslash is part of the expected working folder when a row passes no work_dir.
constexpr char kProgramFolder[] = "C:\\Program Files\\Zemrid1v2\\";

// Each named location appears with a folder that exists and, except for Send To, with a subfolder
// or folder that matters to the result. The rows that save nothing fall into two groups: a folder
// that is missing on disk still gives a path, while an empty slFolder folder or location 5 gives
// an empty string.
INSTANTIATE_TEST_SUITE_P(
    Locations, ShortcutTableTest,
    ::testing::Values(
        ShortcutCase{"desktop", kProgram, slDesktop, "Zemrid-1 v2.0", "", "", "",
                     "Zemrid-1 Kur'an araştırma sistemi", "C:\\Masaüstü Deneme\\Zemrid-1 v2.0.lnk",
                     true, kProgramFolder, kProgram},
        ShortcutCase{"desktop_subfolder", "C:\\Zemrid\\Okuma Kılavuzu.rtf", slDesktop, "Kılavuz",
                     kSubfolder, "", "", "", "C:\\Masaüstü Deneme\\Alt Klasör\\Kılavuz.lnk", true,
                     "C:\\Zemrid\\", "C:\\Zemrid\\Okuma Kılavuzu.rtf"},
        ShortcutCase{"desktop_missing_subfolder", kProgram, slDesktop, "Yok Sayılan", "Olmayan", "",
                     "", "", "C:\\Masaüstü Deneme\\Olmayan\\Yok Sayılan.lnk", false, "", ""},
        ShortcutCase{"start_menu_arguments_and_work_dir", kProgram, slStartMenu, "Zemrid-1", "",
                     "C:\\Çalışma Klasörü", "\"C:\\Belgeler\\metin 1.zmr\" /oku",
                     "Açıklama: ğüşiöç ĞÜŞİÖÇ", "C:\\Başlat Menüsü Deneme\\Zemrid-1.lnk", true,
                     "C:\\Çalışma Klasörü", kProgram},
        ShortcutCase{"start_menu_subfolder", kProgram, slStartMenu, "Başlat Alt", kSubfolder, "",
                     "", "", "C:\\Başlat Menüsü Deneme\\Alt Klasör\\Başlat Alt.lnk", true,
                     kProgramFolder, kProgram},
        ShortcutCase{"send_to_url_with_work_dir", "http://www.zemrid.com", slSendTo, "Web Sitesi",
                     "", "C:\\Program Files\\Zemrid1v2", "", "Zemrid web sitesi",
                     "C:\\Gönder Deneme\\Web Sitesi.lnk", true, "C:\\Program Files\\Zemrid1v2",
                     nullptr},
        ShortcutCase{"send_to_without_folder_in_target", "notepad.exe", slSendTo, "Not Defteri", "",
                     "", "", "", "C:\\Gönder Deneme\\Not Defteri.lnk", true, "", nullptr},
        ShortcutCase{"quick_launch_url_without_work_dir", "http://host/", slQuickLaunch, "Adres",
                     "", "", "", "", "C:\\Hızlı Başlat Deneme\\Adres.lnk", true, "http:", nullptr},
        ShortcutCase{"quick_launch_subfolder", kProgram, slQuickLaunch, "Hızlı Alt", kSubfolder, "",
                     "-k", "", "C:\\Hızlı Başlat Deneme\\Alt Klasör\\Hızlı Alt.lnk", true,
                     kProgramFolder, kProgram},
        ShortcutCase{"folder", "C:\\Program Files\\Zemrid1v2\\Yardım.hlp", slFolder, "Yardım",
                     kGroup, "", "", "Yardım", "C:\\Program Grubu\\Zemrid-1 v2.0\\Yardım.lnk", true,
                     kProgramFolder, "C:\\Program Files\\Zemrid1v2\\Yardım.hlp"},
        // Joined to a drive root: the doubled backslash is not kept.
        ShortcutCase{"folder_target_joined_to_a_drive_root", "C:\\\\Zemrid1v2\\Zemrid1.exe",
                     slFolder, "Kökte", kGroup, "", "", "",
                     "C:\\Program Grubu\\Zemrid-1 v2.0\\Kökte.lnk", true, "C:\\Zemrid1v2\\",
                     "C:\\Zemrid1v2\\Zemrid1.exe"},
        ShortcutCase{"folder_missing", kProgram, slFolder, "Kayıp", "C:\\Olmayan Grup", "", "", "",
                     "C:\\Olmayan Grup\\Kayıp.lnk", false, "", ""},
        ShortcutCase{"folder_empty", kProgram, slFolder, "Boş", "", "", "", "", "", false, "", ""},
        ShortcutCase{"location_5", kProgram, kLocation5, "Beş", "", "", "", "", "", false, "", ""},
        ShortcutCase{"location_5_with_folder", kProgram, kLocation5, "Beş Klasörlü", kGroup, "", "",
                     "", "", false, "", ""}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// A location whose registry value (or the subkey holding it) is missing has no
// folder: no shortcut, an empty result.

struct MissingValueCase {
  const char* name;
  ShortcutLocation location;
  const char* subkey;
  // Also picks the way of removal: a named value is deleted by itself, while nullptr puts the
  // whole subkey aside.
  const char* value;  // nullptr: the whole subkey is missing
  // Where the shortcut would have gone had the value been there.
  const char* folder;
};

// Prints the row's name in failures, as for ShortcutCase.
void PrintTo(const MissingValueCase& row, std::ostream* out) { *out << row.name; }

class MissingValueTest : public ShortcutTest,
                         public ::testing::WithParamInterface<MissingValueCase> {};

TEST_P(MissingValueTest, GivesNoShortcut) {
  const MissingValueCase& row = GetParam();
  // Declared outside the branch so that the subkey stays away until the case ends; the destructor
  // then brings it back. It remains null for rows that only delete a value.
  std::unique_ptr<shell_test::KeyTreeAside> aside;
  if (row.value != nullptr) {
    // Nothing in this case restores the value; the next SetUp writes it again.
    e2e::DeleteRegistryValue(HKEY_CURRENT_USER, row.subkey, row.value);
  } else {
    aside = std::make_unique<shell_test::KeyTreeAside>(HKEY_CURRENT_USER, row.subkey);
  }
  EXPECT_EQ(CreateShortcut(kProgram, row.location, "Eksik", "", "", "", ""), "");
  // Searches the other locations too, so a fallback to a different folder or to the current one
  // would be noticed.
  EXPECT_FALSE(AnywhereHolds("Eksik.lnk"));
  EXPECT_FALSE(e2e::FileExists(std::string(row.folder) + "\\Eksik.lnk"));
}

// The last two rows remove only the subkey and leave its parent key in place, unlike the missing
// key cases further down, which remove the parent.
INSTANTIATE_TEST_SUITE_P(
    Values, MissingValueTest,
    ::testing::Values(MissingValueCase{"desktop", slDesktop, kShellFoldersKey, "Desktop", kDesktop},
                      MissingValueCase{"send_to", slSendTo, kShellFoldersKey, "SendTo", kSendTo},
                      MissingValueCase{"start_menu", slStartMenu, kShellFoldersKey, "Start Menu",
                                       kStartMenu},
                      MissingValueCase{"quick_launch", slQuickLaunch, kMapGroupsKey, "Quick Launch",
                                       kQuickLaunch},
                      MissingValueCase{"start_menu_no_shell_folders_key", slStartMenu,
                                       kShellFoldersKey, nullptr, kStartMenu},
                      MissingValueCase{"quick_launch_no_map_groups_key", slQuickLaunch,
                                       kMapGroupsKey, nullptr, kQuickLaunch}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// The location's key (GrpConv for Quick Launch, Explorer for every other value)
// is created when it is missing, also where nothing is read from it.

struct MissingKeyCase {
  const char* name;
  ShortcutLocation location;
  // The key put aside before the call and expected to exist after it.
  const char* key;
  const char* folder;
  // Not empty only for the slFolder row, whose folder comes from the caller and not from the
  // registry.
  const char* returned;
};

void PrintTo(const MissingKeyCase& row, std::ostream* out) { *out << row.name; }

class MissingKeyTest : public ShortcutTest, public ::testing::WithParamInterface<MissingKeyCase> {};

// Takes the key away, calls CreateShortcut and looks for the key again. When the case ends, the
// aside object deletes the newly created key and copies the former tree back in its place.
TEST_P(MissingKeyTest, IsCreated) {
  const MissingKeyCase& row = GetParam();
  const shell_test::KeyTreeAside aside(HKEY_CURRENT_USER, row.key);
  // Without this check the last expectation could pass on a key that had never been removed.
  ASSERT_FALSE(shell_test::KeyExists(HKEY_CURRENT_USER, row.key));
  EXPECT_EQ(CreateShortcut(kProgram, row.location, "Anahtarsız", row.folder, "", "", ""),
            row.returned);
  EXPECT_TRUE(shell_test::KeyExists(HKEY_CURRENT_USER, row.key));
}

// Putting Explorer aside removes Shell Folders with it, so the desktop row finds no folder and
// returns an empty string; Quick Launch loses MapGroups along with GrpConv in the same way. The
// slFolder row still gets its shortcut, and location 5 returns nothing, yet both must leave the
// key behind.
INSTANTIATE_TEST_SUITE_P(
    Keys, MissingKeyTest,
    ::testing::Values(MissingKeyCase{"quick_launch", slQuickLaunch, kGrpConvKey, "", ""},
                      MissingKeyCase{"desktop", slDesktop, kExplorerKey, "", ""},
                      MissingKeyCase{"folder", slFolder, kExplorerKey, kGroup,
                                     "C:\\Program Grubu\\Zemrid-1 v2.0\\Anahtarsız.lnk"},
                      MissingKeyCase{"location_5", kLocation5, kExplorerKey, kGroup, ""}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// Without COM on the thread the link object cannot be created: that leaves as
// an exception of the family the installation catches.

TEST(CreateShortcutWithoutCom, RaisesWhenTheLinkObjectCannotBeCreated) {
  // This test does not use the fixture, so it has to create its folder itself. With the folder in
  // place, a missing folder cannot be the reason that no shortcut appears.
  e2e::CreateFolders(kGroup);
  std::string message;
  // COM is initialised per thread, so a new thread starts without the apartment that a fixture
  // sets up on the main one. The exception has to be caught inside the thread, since one that
  // leaves a thread's function ends the whole process.
  std::thread worker([&] {
    try {
      CreateShortcut(kProgram, slFolder, "Comsuz", kGroup, "", "", "");
    } catch (const setup::shell::EShellError& error) {
      message = error.what();
    }
  });
  // The worker writes message by reference, so it may be read only after the join.
  worker.join();
  // If nothing was thrown, message is still empty and this fails.
  EXPECT_THAT(message, ::testing::HasSubstr("link object cannot be created"));
  EXPECT_FALSE(e2e::FileExists(std::string(kGroup) + "\\Comsuz.lnk"));
}

}  // namespace
