// Other programs running on the machine, as far as the uninstaller must know.
#pragma once

#include <string>

namespace setup::platform {

// True while some process runs the program file `path` (compared as Windows
// compares paths, without case). Processes this user may not look into are
// not seen.
bool IsProgramRunning(const std::string& path);

}  // namespace setup::platform
