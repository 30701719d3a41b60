// The setup window's labels, drawn by the window (owner-drawn statics).
#pragma once

#include <windows.h>

#include "form1_layout.h"

namespace setup::ui {

// A label's text in its colour on the window's background, aligned as the
// layout says; a label that does not wrap keeps its text on one line and cuts
// it at its edges, so a long folder, right-aligned, still shows its end.
void DrawLabel(const DRAWITEMSTRUCT& item, const layout::TControl& control, bool link,
               bool high_contrast);

}  // namespace setup::ui
