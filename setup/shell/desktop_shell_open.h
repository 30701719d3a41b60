// Opening pages and documents as the signed-in user. setup.exe runs elevated,
// and a program it starts itself inherits its administrator rights; the
// desktop shell (Explorer) runs as the user. So the request is handed to the
// shell's own process, which opens it as the user's double click would.
#pragma once

#include <string>

namespace setup::shell {

// Asks the desktop shell to open target with the "open" verb, no parameters,
// no folder, shown normally. Needs a COM apartment on the calling thread.
// True when the shell took the request (its result is not examined); false
// when no desktop shell answered, and then nothing was opened.
bool OpenThroughDesktopShell(const std::string& target);

}  // namespace setup::shell
