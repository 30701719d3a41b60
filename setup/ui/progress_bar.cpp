#include "ui/progress_bar.h"

#include <algorithm>

#include "core/win32_handles.h"
#include "ui/theme.h"

namespace setup::ui {
namespace {

void Fill(HDC dc, const RECT& r, COLORREF color) {
  const core::TUniqueBrush brush(CreateSolidBrush(color));
  FillRect(dc, &r, brush.get());
}

}  // namespace

int ProgressFillWidth(const RECT& area, int percent) {
  const int inner = std::max(0, static_cast<int>(area.right - area.left) - 2);
  return MulDiv(inner, std::clamp(percent, 0, 100), 100);
}

void DrawProgressBar(HDC dc, const RECT& area, int percent, bool high_contrast) {
  const TProgressColors colors = ProgressColors(high_contrast);
  Fill(dc, area, colors.Border);
  RECT inside = {area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
  Fill(dc, inside, colors.Empty);
  RECT filled = inside;
  filled.right = inside.left + ProgressFillWidth(area, percent);
  Fill(dc, filled, colors.Filled);
}

}  // namespace setup::ui
