/*
 * Puts the program's shortcuts in the Start menu, on the desktop and in a program group folder,
 * which also gets the documentation, the help file and the web site. The group folder is created
 * before the group shortcuts, because they are saved into it by its path.
 */
#include "program_shortcuts.h"

#include <shlobj.h>

#include "shell.h"
#include "shortcut.h"
#include "special_folders.h"

namespace setup {
namespace {

// Also the name of the program's shortcut in the group, so it must hold no character that a file
// name forbids.
constexpr char kDescription[] = "Zemrid-1 Kuran Araştırma Sistemi";

// A shortcut of the program group: it starts in the installation folder.
void CreateGroupShortcut(const std::string& target, const std::string& name,
                         const std::string& install_dir, const std::string& group_folder) {
  CreateShortcut(target, slFolder, name, group_folder, install_dir, "", name);
}

}  // namespace

void CreateProgramShortcuts(const std::string& install_dir, const std::string& web_site_url) {
  const std::string program = install_dir + "\\Zemrid1.exe";
  CreateShortcut(program, slStartMenu, kProgramGroup, "", "", "", kDescription);
  CreateSpecialSubfolder(kProgramGroup, CSIDL_PROGRAMS);
  const std::string group_folder = GetProgramsFolder() + "\\" + kProgramGroup;
  // An existing folder is passed over without a report, so installing again reaches the shortcuts
  // below.
  CreateFolder(group_folder);
  CreateShortcut(program, slDesktop, "Zemrid-1", "", "", "", kDescription);
  CreateGroupShortcut(program, kDescription, install_dir, group_folder);
  CreateGroupShortcut(install_dir + "\\okubeni.rtf", "Zemrid-1 Dokümantasyon", install_dir,
                      group_folder);
  CreateGroupShortcut(install_dir + "\\zemrid1.chm", "Zemrid-1 Yardım", install_dir, group_folder);
  // A URL has no folder of its own to start in.
  CreateGroupShortcut(web_site_url, "Zemrid-1 Web Sitesi", install_dir, group_folder);
}

}  // namespace setup
