// The Program Files variables as a 32-bit program sees them. Kept apart from
// Win32 so the rule can be tested.
#pragma once

#include <string>

namespace setup::shell {

// `value` (UTF-8, not yet expanded) with "%ProgramFiles%" and
// "%CommonProgramFiles%", in any case, turned into the variables that hold a
// 32-bit program's folders: on 64-bit Windows the (x86) ones,
// "%ProgramFiles(x86)%" and "%CommonProgramFiles(x86)%"; on 32-bit Windows,
// which has no (x86) folders, the variables as they stand.
std::string ProgramFilesVariablesFor32BitProgram(const std::string& value, bool windows_is_64bit);

}  // namespace setup::shell
