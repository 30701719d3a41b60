#include "ui/theme.h"

#include "form1_layout.h"

namespace setup::ui {

bool HighContrastOn() {
  HIGHCONTRASTW setting{};
  setting.cbSize = sizeof setting;
  if (!SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof setting, &setting, 0)) return false;
  return (setting.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

TXiColorScheme SystemButtonScheme() {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF text = GetSysColor(COLOR_BTNTEXT);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF grey = GetSysColor(COLOR_GRAYTEXT);
  // Flat: the bevel takes the face's colour; the pointer over it or a press
  // shows as a frame in the highlight colour, two pixels wide.
  return {{face, face, face, text, text},
          {face, highlight, highlight, highlight, text},
          {face, highlight, highlight, highlight, text},
          {face, face, face, grey, grey}};
}

COLORREF FocusColor(bool high_contrast) {
  return high_contrast ? GetSysColor(COLOR_HIGHLIGHT) : kXiFocusColor;
}

COLORREF WindowColor(bool high_contrast) {
  return high_contrast ? GetSysColor(COLOR_BTNFACE) : RGB(0xFF, 0xFF, 0xFF);
}

COLORREF LabelTextColor(COLORREF own, bool link, bool high_contrast) {
  if (high_contrast) return GetSysColor(link ? COLOR_HOTLIGHT : COLOR_BTNTEXT);
  return own == layout::kWindowText ? GetSysColor(COLOR_WINDOWTEXT) : own;
}

TProgressColors ProgressColors(bool high_contrast) {
  if (high_contrast) {
    return {GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_HIGHLIGHT)};
  }
  const TXiColors& own = kOrangeScheme.Normal;
  return {own.Border, own.LightEdge, own.DarkEdge};
}

}  // namespace setup::ui
