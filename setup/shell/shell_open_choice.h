// Which way a page or document is opened: through the desktop shell when it
// answers, else directly. Kept apart from Win32 so the choice can be tested.
#pragma once

#include <functional>

namespace setup::shell {

// Tries through_desktop_shell (true when the shell took the request); only
// when it did not, opens directly, once. Never both, so nothing opens twice.
void OpenThroughDesktopShellOrDirectly(const std::function<bool()>& through_desktop_shell,
                                       const std::function<void()>& directly);

}  // namespace setup::shell
