// The notice shown when the Flash Player control is missing: what the user
// should do, then the Flash Player download page.
#pragma once

#include <functional>
#include <string>

namespace setup::install {

// Shows a text in the application's simple message box (TApplication::ShowMessage).
using TShowMessage = std::function<void(const std::string& text)>;

// Tells the user that Flash Player is missing and, once the box is closed,
// opens http://<kFlashHost>/shockwave/download/triggerpages_mmcom/flash.html
// through the shell ("open", shown normally; the result is not examined).
void ShowFlashNotice(const TShowMessage& show_message);

}  // namespace setup::install
