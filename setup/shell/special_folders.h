// The shell's special folders: the user's Programs folder and folders made
// inside a special folder (the program group).
#pragma once

#include <string>

namespace setup::shell {

// The current user's Programs folder (the Start Menu's program list) as the
// shell gives it; when the shell has no answer, the "Programs" value of
// HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders
// (empty when that is missing too). Needs COM on the calling thread.
std::string GetProgramsFolder();

// Creates the folder `name` (one level) inside the special folder `folder_id`
// (a CSIDL value, such as CSIDL_PROGRAMS). True when the folder was created or
// already existed; false when the shell does not know the special folder or
// the folder cannot be made.
bool CreateSpecialSubfolder(const std::string& name, int folder_id);

// The machine's folder for the data of all users (C:\ProgramData), as the
// shell knows it from the machine's registry; the environment, which the
// user sets, is not asked. Empty when the shell has no answer.
std::string GetCommonAppDataFolder();

}  // namespace setup::shell
