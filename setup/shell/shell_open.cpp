/*
 * Supplies OpenAsTheUser with both ways to open a target and with this process's elevation. The
 * lambdas hold target by reference, which works because they are called before OpenAsTheUser
 * returns.
 */
#include "shell/shell_open.h"

#include <windows.h>
#include <shellapi.h>

#include "core/utf8.h"
#include "platform/elevation.h"
#include "shell/desktop_shell_open.h"
#include "shell/shell_open_choice.h"

namespace setup::shell {

void ShellOpen(const std::string& target) {
  OpenAsTheUser([&target] { return OpenThroughDesktopShell(target); },
                platform::ProcessIsElevated(),
                [&target] {
                  ShellExecuteW(nullptr, L"open", core::Widen(target).c_str(), nullptr, nullptr,
                                SW_SHOWNORMAL);
                });
}

}  // namespace setup::shell
