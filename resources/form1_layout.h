// The stored layout of the setup window: every control in creation order,
// in pixels at 96 DPI (the program scales them to the screen's DPI).
#pragma once

#include <windows.h>

#include <array>

#include "texts/texts.h"

namespace layout {

enum class TKind { Picture, Label, Bevel, Button };
enum class TAlign { Left, Center, Right };

struct TControl {
  const char* Name;
  TKind Kind;
  int Left, Top, Width, Height;
  const char* Text;  // UTF-8; nullptr where the program supplies it
  int FontHeight;    // character height in pixels
  bool Bold;
  bool Underline;
  COLORREF Color;
  TAlign Align;
  bool WordWrap;
};

inline constexpr int kClientWidth = 615;
inline constexpr int kClientHeight = 399;
inline constexpr const char* kCaption = setup::texts::kWindowCaption;
inline constexpr const char* kFontName = "Verdana";
inline constexpr int kDefaultFontHeight = 13;

// The system's window-text colour (black unless the user chose another),
// looked up when the text is drawn; no RGB value has this high byte.
inline constexpr COLORREF kWindowText = 0xFF000000 | COLOR_WINDOWTEXT;
inline constexpr COLORREF kBlue = RGB(0, 0, 0xFF);
inline constexpr COLORREF kGrey = RGB(0x60, 0x60, 0x60);

// Indexes into kControls, for the program's handlers.
enum TControlIndex {
  Image1,
  Label4,
  kurklasor,
  pakname,
  Image2,
  Label2,
  Bevel1,
  paktanim,
  kurbtn,
  ibtn,
  b1,
  kControlCount
};

inline constexpr std::array<TControl, kControlCount> kControls = {{
    {"Image1", TKind::Picture, 8, 8, 300, 103, nullptr, 0, false, false, 0, TAlign::Left, false},
    {"Label4", TKind::Label, 24, 368, 120, 16, nullptr, 13, false, true, kBlue, TAlign::Left,
     false},
    {"kurklasor", TKind::Label, 8, 213, 305, 16, setup::texts::kFolderPlaceholder, 12, false, false,
     kWindowText, TAlign::Right, false},
    {"pakname", TKind::Label, 392, 80, 201, 16, setup::texts::kPackageName, 13, false, false, kBlue,
     TAlign::Center, false},
    {"Image2", TKind::Picture, 432, 32, 111, 34, nullptr, 0, false, false, 0, TAlign::Left, false},
    {"Label2", TKind::Label, 144, 171, 289, 16, setup::texts::kFolderCaption, 13, false, false,
     kWindowText, TAlign::Right, false},
    {"Bevel1", TKind::Bevel, 8, 184, 601, 17, nullptr, 0, false, false, 0, TAlign::Left, false},
    {"paktanim", TKind::Label, 56, 280, 497, 49, setup::texts::kPackageDescription, 13, false,
     false, kGrey, TAlign::Center, true},
    {"kurbtn", TKind::Button, 448, 360, 75, 25, setup::texts::kInstallButton, 13, true, false,
     kWindowText, TAlign::Center, false},
    {"ibtn", TKind::Button, 528, 360, 75, 25, setup::texts::kExitButton, 13, false, false,
     kWindowText, TAlign::Center, false},
    {"b1", TKind::Button, 328, 208, 121, 25, setup::texts::kFolderButton, 13, false, false,
     kWindowText, TAlign::Center, false},
}};

// The index names each row: a row moved without its index would give the
// handlers another control.
constexpr bool SameName(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}
static_assert(SameName(kControls[Image1].Name, "Image1"));
static_assert(SameName(kControls[Label4].Name, "Label4"));
static_assert(SameName(kControls[kurklasor].Name, "kurklasor"));
static_assert(SameName(kControls[pakname].Name, "pakname"));
static_assert(SameName(kControls[Image2].Name, "Image2"));
static_assert(SameName(kControls[Label2].Name, "Label2"));
static_assert(SameName(kControls[Bevel1].Name, "Bevel1"));
static_assert(SameName(kControls[paktanim].Name, "paktanim"));
static_assert(SameName(kControls[kurbtn].Name, "kurbtn"));
static_assert(SameName(kControls[ibtn].Name, "ibtn"));
static_assert(SameName(kControls[b1].Name, "b1"));

// Not a stored control: the progress bar the window draws under the status
// label while the archives are extracted.
inline constexpr RECT kProgressBar = {8, 236, 8 + 305, 236 + 12};

}  // namespace layout
