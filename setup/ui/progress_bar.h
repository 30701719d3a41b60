// The extraction's progress bar, drawn by the window in the buttons' colours.
#pragma once

#include <windows.h>

namespace setup::ui {

// The filled part's width for a percentage (0 to 100) inside a 1-pixel border.
int ProgressFillWidth(const RECT& area, int percent);

// Border, empty inside and the filled part from the left; in the system's
// colours in a high-contrast theme.
void DrawProgressBar(HDC dc, const RECT& area, int percent, bool high_contrast);

}  // namespace setup::ui
