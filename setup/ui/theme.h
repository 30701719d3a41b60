// The colours the window and its controls are drawn in: their own look, or the
// system's colours when Windows runs in a high-contrast theme.
#pragma once

#include <windows.h>

#include "ui/xi_button.h"

namespace setup::ui {

// Whether a high-contrast theme is on: the one place the program asks. The
// drawing takes the answer as an input, so it can be drawn either way.
bool HighContrastOn();

// The buttons' colours in a high-contrast theme, read from the system now.
TXiColorScheme SystemButtonScheme();
// The frame around the focused button's caption.
COLORREF FocusColor(bool high_contrast);
// The window's and the labels' background.
COLORREF WindowColor(bool high_contrast);
// A label's text: `own` (a colour of the layout), the system's button text, or
// for the link the system's link colour.
COLORREF LabelTextColor(COLORREF own, bool link, bool high_contrast);

// The progress bar's border, empty and filled parts.
struct TProgressColors {
  COLORREF Border;
  COLORREF Empty;
  COLORREF Filled;
};
TProgressColors ProgressColors(bool high_contrast);

}  // namespace setup::ui
