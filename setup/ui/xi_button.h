// TXiButton: a flat push button drawn entirely by its own code, with one
// colour set per state (normal, mouse over, pressed, disabled).
#pragma once

#include <windows.h>

#include <string>

namespace setup::ui {

struct TXiColors {
  COLORREF Face;
  COLORREF DarkEdge;
  COLORREF LightEdge;
  COLORREF Border;
  COLORREF Text;
};

struct TXiColorScheme {
  TXiColors Normal;
  TXiColors Hot;
  TXiColors Pressed;
  TXiColors Disabled;
};

// The warm orange scheme of the setup window's buttons.
inline constexpr TXiColorScheme kOrangeScheme = {
    {RGB(0xFF, 0xDD, 0x95), RGB(0xE8, 0x9C, 0x00), RGB(0xFF, 0xE7, 0xB9), RGB(0x80, 0x56, 0x00),
     RGB(0, 0, 0)},
    {RGB(0xFF, 0xD0, 0x6F), RGB(0xD2, 0x8E, 0x00), RGB(0xFF, 0xDA, 0x95), RGB(0x80, 0x56, 0x00),
     RGB(0, 0, 0)},
    {RGB(0xFF, 0xD0, 0x6F), RGB(0xFF, 0xD9, 0x8A), RGB(0xB7, 0x77, 0x00), RGB(0xA6, 0x70, 0x00),
     RGB(0, 0, 0)},
    {RGB(0xE2, 0xE2, 0xE2), RGB(0xD8, 0xD8, 0xD8), RGB(0xEA, 0xEA, 0xEA), RGB(0xC4, 0xC4, 0xC4),
     RGB(0x80, 0x80, 0x80)}};

inline constexpr COLORREF kXiFocusColor = RGB(0xFF, 0x80, 0x40);

class TXiButton {
 public:
  // The window class of every button; registered once per process.
  static constexpr const wchar_t* kClassName = L"TXiButton";

  // A click sends WM_COMMAND (BN_CLICKED, id) to the parent, like a push button.
  TXiButton(HINSTANCE instance, HWND parent, int id, const std::string& caption,
            const TXiColorScheme& scheme);
  ~TXiButton();
  TXiButton(const TXiButton&) = delete;
  TXiButton& operator=(const TXiButton&) = delete;

  HWND Handle() const { return handle_; }
  // The width of the focus rectangle's inset, in pixels at the current DPI.
  void SetScale(int dpi) { dpi_ = dpi; }
  // In a high-contrast theme the button is drawn in the system's colours.
  void SetHighContrast(bool on);

 private:
  static void RegisterClassOnce(HINSTANCE instance);
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Handle(UINT message, WPARAM w, LPARAM l);

  TXiColors CurrentColors() const;
  bool LooksPressed() const { return (mouse_down_ && hot_) || space_down_; }
  void Paint();
  void Draw(HDC dc, const RECT& r) const;
  void Redraw() { InvalidateRect(handle_, nullptr, FALSE); }
  void Click();
  void OnMouseMove(LPARAM l);

  HWND handle_ = nullptr;
  TXiColorScheme scheme_;
  HFONT font_ = nullptr;
  int dpi_ = 96;
  bool high_contrast_ = false;
  bool hot_ = false;         // the pointer is over the button
  bool tracking_ = false;    // a leave notification is requested
  bool mouse_down_ = false;  // the left button went down on it and is held
  bool space_down_ = false;  // Space went down while it had the focus
};

}  // namespace setup::ui
