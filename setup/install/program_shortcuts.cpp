#include "install/program_shortcuts.h"

#include <shlobj.h>

#include "platform/files.h"
#include "shell/shortcut.h"
#include "shell/special_folders.h"
#include "texts/texts.h"

namespace setup::install {
namespace {

// Notes a shortcut the shell saved at path, in the record's terms.
void NoteSaved(std::vector<TRecordedShortcut>& saved, TShortcutFolder folder,
               const std::string& path) {
  if (path.empty() || !platform::FileExists(path)) return;
  saved.push_back({folder, path.substr(path.find_last_of('\\') + 1)});
}

// A shortcut of the program group: it starts in the installation folder.
void CreateGroupShortcut(const std::string& target, const std::string& name,
                         const std::string& install_dir, const std::string& group_folder,
                         std::vector<TRecordedShortcut>& saved) {
  NoteSaved(
      saved, TShortcutFolder::ProgramGroup,
      shell::CreateShortcut(target, shell::slFolder, name, group_folder, install_dir, "", name));
}

}  // namespace

std::vector<TRecordedShortcut> CreateProgramShortcuts(const std::string& install_dir,
                                                      const std::string& web_site_url) {
  std::vector<TRecordedShortcut> saved;
  const std::string program = install_dir + "\\Zemrid1.exe";
  NoteSaved(saved, TShortcutFolder::StartMenu,
            shell::CreateShortcut(program, shell::slStartMenu, texts::kProgramGroup, "", "", "",
                                  texts::kProgramDescription));
  shell::CreateSpecialSubfolder(texts::kProgramGroup, CSIDL_PROGRAMS);
  const std::string group_folder = shell::GetProgramsFolder() + "\\" + texts::kProgramGroup;
  platform::CreateFolder(group_folder);
  NoteSaved(saved, TShortcutFolder::Desktop,
            shell::CreateShortcut(program, shell::slDesktop, texts::kDesktopShortcut, "", "", "",
                                  texts::kProgramDescription));
  CreateGroupShortcut(program, texts::kProgramDescription, install_dir, group_folder, saved);
  CreateGroupShortcut(install_dir + "\\okubeni.rtf", texts::kReadMeShortcut, install_dir,
                      group_folder, saved);
  CreateGroupShortcut(install_dir + "\\zemrid1.chm", texts::kHelpShortcut, install_dir,
                      group_folder, saved);
  // A URL has no folder of its own to start in.
  CreateGroupShortcut(web_site_url, texts::kWebSiteShortcut, install_dir, group_folder, saved);
  return saved;
}

}  // namespace setup::install
