// The installed program's shortcuts: the Start Menu, the Desktop and the
// program group with the program, its read-me, its help and the web site.
#pragma once

#include <string>
#include <vector>

#include "install/install_record.h"

namespace setup::install {

// The program group's folder below the Start Menu's programs.
std::string ProgramGroupFolder();

// The shortcuts CreateProgramShortcuts makes, in the record's terms, so the
// record can take them before they are made.
std::vector<TRecordedShortcut> ProgramShortcutNames();

// Creates, in this order: the Start Menu shortcut, the program group (made
// when missing), the Desktop shortcut and the group's four shortcuts. A
// shortcut that cannot be saved is silently missing. Needs COM on the calling
// thread. Throws shell::EShellError when the shell's link object cannot be created.
void CreateProgramShortcuts(const std::string& install_dir, const std::string& web_site_url);

}  // namespace setup::install
