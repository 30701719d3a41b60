#include "shell/shell_open_choice.h"

namespace setup::shell {

void OpenThroughDesktopShellOrDirectly(const std::function<bool()>& through_desktop_shell,
                                       const std::function<void()>& directly) {
  if (!through_desktop_shell()) directly();
}

}  // namespace setup::shell
