// Which way a page or document is opened: through the desktop shell when it
// answers, else directly, but never from an elevated process. Kept apart from
// Win32 so the choice can be tested.
#pragma once

#include <functional>

namespace setup::shell {

// Tries through_desktop_shell (true when the shell took the request). Only
// when it did not, and this process is not elevated, opens directly, once.
// An elevated process opens nothing then: what it starts runs as
// administrator, and a web page or a document is not worth a browser or an
// editor with those rights. Never both ways, so nothing opens twice.
void OpenAsTheUser(const std::function<bool()>& through_desktop_shell, bool elevated,
                   const std::function<void()>& directly);

}  // namespace setup::shell
