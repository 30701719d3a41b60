/*
 * Tries the desktop shell first and falls back to a direct open only without elevation.
 */
#include "shell/shell_open_choice.h"

namespace setup::shell {

void OpenAsTheUser(const std::function<bool()>& through_desktop_shell, bool elevated,
                   const std::function<void()>& directly) {
  if (through_desktop_shell()) return;
  if (!elevated) directly();
}

}  // namespace setup::shell
