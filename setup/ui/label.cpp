/*
 * Paints one owner-drawn label: background first, then the window's current text in the label's
 * font, colour and alignment.
 */
#include "ui/label.h"

#include <string>

#include "core/win32_handles.h"
#include "platform/window_text.h"
#include "ui/theme.h"

namespace setup::ui {

void DrawLabel(const DRAWITEMSTRUCT& item, const layout::TControl& control, bool link,
               bool high_contrast) {
  RECT area = item.rcItem;
  const core::TUniqueBrush background(CreateSolidBrush(WindowColor(high_contrast)));
  FillRect(item.hDC, &area, background.get());
  // Keeps the text from painting its own background over the fill.
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, LabelTextColor(control.Color, link, high_contrast));
  // The font is asked of the control, since the DC handed over for drawing need not have it
  // selected.
  core::TSelection font(item.hDC,
                        reinterpret_cast<HGDIOBJ>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0)));
  // DT_NOPREFIX shows an '&' in a folder name as it is.
  UINT format = DT_NOPREFIX | (control.WordWrap ? DT_WORDBREAK : DT_SINGLELINE);
  switch (control.Align) {
    case layout::TAlign::Left:
      format |= DT_LEFT;
      break;
    case layout::TAlign::Center:
      format |= DT_CENTER;
      break;
    case layout::TAlign::Right:
      format |= DT_RIGHT;
      break;
  }
  const std::wstring text = platform::WindowText(item.hwndItem);
  DrawTextW(item.hDC, text.c_str(), static_cast<int>(text.size()), &area, format);
}

}  // namespace setup::ui
