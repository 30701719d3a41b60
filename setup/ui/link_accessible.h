// The web-site label as screen readers should hear it: a link.
#pragma once

#include <windows.h>

namespace setup::ui {

// Makes a static label (SS_NOTIFY, whose clicks its parent handles as
// STN_CLICKED) answer as a link whose default action is the click. The label
// keeps its look and stays out of the tab order.
void MakeAccessibleLink(HWND label);

}  // namespace setup::ui
