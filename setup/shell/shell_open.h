// Opening documents and addresses with the shell's "open" verb.
#pragma once

#include <string>

namespace setup::shell {

// Opens a document or address with the shell's "open" verb, shown normally.
// setup.exe runs elevated, so the desktop shell is asked to open it as the
// signed-in user. Where no desktop shell answers, it is opened from here only
// when this process is not elevated; an elevated one then opens nothing.
// The result is not examined: a missing handler is the user's business.
void ShellOpen(const std::string& target);

}  // namespace setup::shell
