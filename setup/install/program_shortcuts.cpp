#include "install/program_shortcuts.h"

#include <shlobj.h>

#include "platform/files.h"
#include "release/installation_layout.h"
#include "shell/shortcut.h"
#include "shell/special_folders.h"
#include "texts/texts.h"

namespace setup::install {
namespace {

// A shortcut of the program group: it starts in the installation folder.
void CreateGroupShortcut(const std::string& target, const std::string& name,
                         const std::string& install_dir, const std::string& group_folder) {
  shell::CreateShortcut(target, shell::slFolder, name, group_folder, install_dir, "", name);
}

TRecordedShortcut Named(TShortcutFolder folder, const char* link_name) {
  return {folder, std::string(link_name) + ".lnk"};
}

}  // namespace

std::string ProgramGroupFolder() {
  return shell::GetProgramsFolder() + "\\" + release::kProgramGroupName;
}

std::vector<TRecordedShortcut> ProgramShortcutNames() {
  return {Named(TShortcutFolder::StartMenu, texts::kProgramGroup),
          Named(TShortcutFolder::Desktop, texts::kDesktopShortcut),
          Named(TShortcutFolder::ProgramGroup, texts::kProgramDescription),
          Named(TShortcutFolder::ProgramGroup, texts::kReadMeShortcut),
          Named(TShortcutFolder::ProgramGroup, texts::kHelpShortcut),
          Named(TShortcutFolder::ProgramGroup, texts::kWebSiteShortcut)};
}

void CreateProgramShortcuts(const std::string& install_dir, const std::string& web_site_url) {
  const std::string program = install_dir + "\\" + release::kProgramFileName;
  shell::CreateShortcut(program, shell::slStartMenu, texts::kProgramGroup, "", "", "",
                        texts::kProgramDescription);
  shell::CreateSpecialSubfolder(release::kProgramGroupName, CSIDL_PROGRAMS);
  const std::string group_folder = ProgramGroupFolder();
  platform::CreateFolder(group_folder);
  shell::CreateShortcut(program, shell::slDesktop, texts::kDesktopShortcut, "", "", "",
                        texts::kProgramDescription);
  CreateGroupShortcut(program, texts::kProgramDescription, install_dir, group_folder);
  CreateGroupShortcut(install_dir + "\\" + release::kReadMeFileName, texts::kReadMeShortcut,
                      install_dir, group_folder);
  CreateGroupShortcut(install_dir + "\\" + release::kHelpFileName, texts::kHelpShortcut,
                      install_dir, group_folder);
  // A URL has no folder of its own to start in.
  CreateGroupShortcut(web_site_url, texts::kWebSiteShortcut, install_dir, group_folder);
}

}  // namespace setup::install
