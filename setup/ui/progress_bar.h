// The extraction's progress bar, drawn by the window in the buttons' colours.
#pragma once

#include <windows.h>

namespace setup::ui {

// The filled part's width for a percentage (0 to 100) inside a 1-pixel border.
int ProgressFillWidth(const RECT& area, int percent);

// Border, empty inside and the filled part from the left; in the system's
// colours in a high-contrast theme.
void DrawProgressBar(HDC dc, const RECT& area, int percent, bool high_contrast);

// The bar as a child window of its own, so that screen readers find it: role
// progress bar, the percentage as its value, a value change told to them as
// the percentage changes. It is drawn with DrawProgressBar.
class TProgressBar {
 public:
  // Hidden at first; `area` in the parent's client coordinates.
  TProgressBar(HINSTANCE instance, HWND parent, const RECT& area);
  ~TProgressBar();
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  HWND Handle() const { return handle_; }
  int Percent() const { return percent_; }
  void SetHighContrast(bool on);
  // Shows the bar at percent (0 to 100); it is drawn again only when the
  // filled part changes.
  void Show(int percent);
  void Hide();

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);

  HWND handle_ = nullptr;
  int percent_ = 0;
  bool high_contrast_ = false;
};

}  // namespace setup::ui
