// High contrast under Wine, which cannot switch the theme on but lets a program set the
// system colours: they get values no look of the program uses, the controls are drawn
// with the theme given as on or off, and every pixel is read back. On: the system's
// colours only. Off: the program's own colours, as always.
#include <windows.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "case_name.h"
#include "core/win32_handles.h"
#include "form1_layout.h"
#include "ui/label.h"
#include "ui/progress_bar.h"
#include "ui/xi_button.h"

namespace {

using setup::ui::TXiButton;

// The six values must also differ from each other. The tests compare sets of colours, where two
// equal ones would merge and hide a mix-up such as text drawn in the highlight colour.
constexpr COLORREF kFace = RGB(0x10, 0x20, 0x30);
constexpr COLORREF kText = RGB(0xF0, 0xE0, 0x10);
constexpr COLORREF kHighlight = RGB(0x20, 0xC0, 0x40);
constexpr COLORREF kGrayText = RGB(0x90, 0x30, 0x90);
constexpr COLORREF kHotLight = RGB(0x30, 0x90, 0xE0);
constexpr COLORREF kWindowText = RGB(0x50, 0x50, 0x10);
// CLR_INVALID has its top byte set, which RGB never does, so it cannot be mistaken for a real
// colour.
constexpr COLORREF kNone = CLR_INVALID;

// unique_ptr does not call this for a null handle. DestroyWindow works only on the thread that
// created the window, so the owner must stay on that thread.
struct WindowDestroyer {
  void operator()(HWND window) const { DestroyWindow(window); }
};
using UniqueWindow = std::unique_ptr<HWND__, WindowDestroyer>;

// Sets the distinct system colours for one test and puts the old ones back.
class DistinctSystemColors {
 public:
  DistinctSystemColors() {
    // The old values have to be read before SetSysColors replaces them. The colours belong to the
    // whole desktop session, not to this process, so later tests would otherwise inherit them.
    for (std::size_t i = 0; i < kElements.size(); ++i) old_[i] = GetSysColor(kElements[i]);
    // Matched with kElements by position: the third value, kHighlight, goes to COLOR_HIGHLIGHT.
    // Both lists must keep the same order and length.
    const std::array<COLORREF, 6> colours = {kFace,     kText,     kHighlight,
                                             kGrayText, kHotLight, kWindowText};
    EXPECT_TRUE(SetSysColors(static_cast<int>(kElements.size()), kElements.data(), colours.data()));
  }
  // Also runs when an ASSERT leaves the test early.
  ~DistinctSystemColors() {
    SetSysColors(static_cast<int>(kElements.size()), kElements.data(), old_.data());
  }
  // A copy would put the old colours back a second time, possibly in the middle of another test.
  DistinctSystemColors(const DistinctSystemColors&) = delete;
  DistinctSystemColors& operator=(const DistinctSystemColors&) = delete;

 private:
  static constexpr std::array<int, 6> kElements = {COLOR_BTNFACE,   COLOR_BTNTEXT,
                                                   COLOR_HIGHLIGHT, COLOR_GRAYTEXT,
                                                   COLOR_HOTLIGHT,  COLOR_WINDOWTEXT};
  std::array<COLORREF, 6> old_{};
};

// Text without anti-aliasing, so every pixel of it is the text colour itself.
core::TUniqueFont SharpFont() {
  // The negative height asks for characters 13 pixels high, not for a cell of that height.
  // Smoothed text would add blends of text and background, and the exact sets of colours below
  // would no longer match.
  return core::TUniqueFont(CreateFontW(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                       NONANTIALIASED_QUALITY, DEFAULT_PITCH, L"Tahoma"));
}

std::set<COLORREF> ColoursIn(HDC dc, const RECT& area) {
  std::set<COLORREF> colours;
  // Right and bottom are exclusive, as usual for a RECT: {0, 0, 100, 30} reads x from 0 to 99 and
  // y from 0 to 29.
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) colours.insert(GetPixel(dc, x, y));
  }
  return colours;
}

// A COLORREF holds blue in its high byte and red in its low one, so printing the number itself
// would reverse the channels. kFace comes out as "#102030".
std::string Hex(COLORREF colour) {
  char text[16];
  snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(colour), GetGValue(colour),
           GetBValue(colour));
  return text;
}

std::string Hex(const std::set<COLORREF>& colours) {
  std::string text;
  // A set is walked in numeric order, so equal sets give equal texts however the pixels were met.
  // Blue weighs most: kText (0x10E0F0) comes before kFace (0x302010).
  for (COLORREF colour : colours) text += Hex(colour) + " ";
  return text;
}

// A bitmap to draw into and read back.
class Canvas {
 public:
  Canvas(int width, int height)
      : screen_(nullptr),
        dc_(CreateCompatibleDC(screen_.get())),
        bitmap_(CreateCompatibleBitmap(screen_.get(), width, height)),
        selected_(dc_.get(), bitmap_.get()) {}
  HDC dc() const { return dc_.get(); }

 private:
  // The order of the members matters. The bitmap is made from the screen's DC because a new memory
  // DC holds a monochrome bitmap, and one compatible with that would have no colours. Destruction
  // runs backwards, so the selection ends before the bitmap and the DC it refers to.
  core::TWindowDc screen_;
  core::TMemoryDc dc_;
  core::TUniqueBitmap bitmap_;
  core::TSelection selected_;
};

// ---------------------------------------------------------------------------
// The button in each state.

enum class State { kNormal, kDisabled, kFocused, kPressed };

struct ButtonCase {
  const char* name;
  bool high_contrast;
  State state;
  // The first four are read at fixed points of the button's middle row. The text colour is checked
  // only through the set of colours in the whole button.
  COLORREF border, light_edge, dark_edge, face, text, focus;  // focus: kNone when none
};

void PrintTo(const ButtonCase& row, std::ostream* out) { *out << row.name; }

class ButtonColoursTest : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ButtonColoursTest, DrawsEveryPixelInTheThemesColours) {
  const ButtonCase& row = GetParam();
  // Comes before the windows so that they are created and painted with the distinct colours, and
  // is destroyed after them.
  DistinctSystemColors colours;
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  const UniqueWindow parent(CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 80,
                                            nullptr, nullptr, instance, nullptr));
  ASSERT_NE(parent.get(), nullptr);
  TXiButton button(instance, parent.get(), 100, "Kur", setup::ui::kOrangeScheme);
  const HWND handle = button.Handle();
  const core::TUniqueFont font = SharpFont();
  SendMessageW(handle, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  MoveWindow(handle, 10, 10, 100, 30, FALSE);
  button.SetHighContrast(row.high_contrast);
  if (row.state == State::kDisabled) EnableWindow(handle, FALSE);
  if (row.state == State::kFocused || row.state == State::kPressed) SetFocus(handle);
  // There is no matching WM_KEYUP, so the button is still held down when it is drawn. The key goes
  // to a button that already has the focus, as it would from a keyboard.
  if (row.state == State::kPressed) SendMessageW(handle, WM_KEYDOWN, VK_SPACE, 0);
  // The parent finishes its own painting first and the button is drawn after it. RDW_UPDATENOW
  // paints before returning, so the pixels below show the final state.
  UpdateWindow(parent.get());
  RedrawWindow(handle, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);

  const core::TWindowDc dc(handle);
  const int middle = 15;
  // The button is 100 pixels wide: column 0 is the border, 1 the light edge, 98 the dark edge just
  // inside the right border, 3 the focus frame and 5 the face. Without a focus frame, column 3
  // must show the face.
  EXPECT_EQ(Hex(GetPixel(dc.get(), 0, middle)), Hex(row.border));
  EXPECT_EQ(Hex(GetPixel(dc.get(), 1, middle)), Hex(row.light_edge));
  EXPECT_EQ(Hex(GetPixel(dc.get(), 98, middle)), Hex(row.dark_edge));
  EXPECT_EQ(Hex(GetPixel(dc.get(), 3, middle)), Hex(row.focus == kNone ? row.face : row.focus));
  EXPECT_EQ(Hex(GetPixel(dc.get(), 5, middle)), Hex(row.face));
  // Equal colours merge: the normal high-contrast button has only kText and kFace left. The
  // comparison works both ways, finding a stray colour as well as an expected one that was never
  // drawn, such as missing text.
  std::set<COLORREF> expected = {row.border, row.light_edge, row.dark_edge, row.face, row.text};
  if (row.focus != kNone) expected.insert(row.focus);
  const std::set<COLORREF> seen = ColoursIn(dc.get(), {0, 0, 100, 30});
  EXPECT_EQ(Hex(seen), Hex(expected));
}

// The program's own look (the orange scheme and its focus frame) against the system's.
INSTANTIATE_TEST_SUITE_P(
    States, ButtonColoursTest,
    ::testing::Values(ButtonCase{"own_normal", false, State::kNormal, RGB(0x80, 0x56, 0x00),
                                 RGB(0xFF, 0xE7, 0xB9), RGB(0xE8, 0x9C, 0x00),
                                 RGB(0xFF, 0xDD, 0x95), RGB(0, 0, 0), kNone},
                      ButtonCase{"own_disabled", false, State::kDisabled, RGB(0xC4, 0xC4, 0xC4),
                                 RGB(0xEA, 0xEA, 0xEA), RGB(0xD8, 0xD8, 0xD8),
                                 RGB(0xE2, 0xE2, 0xE2), RGB(0x80, 0x80, 0x80), kNone},
                      ButtonCase{"own_focused", false, State::kFocused, RGB(0x80, 0x56, 0x00),
                                 RGB(0xFF, 0xE7, 0xB9), RGB(0xE8, 0x9C, 0x00),
                                 RGB(0xFF, 0xDD, 0x95), RGB(0, 0, 0), RGB(0xFF, 0x80, 0x40)},
                      ButtonCase{"high_contrast_normal", true, State::kNormal, kText, kFace, kFace,
                                 kFace, kText, kNone},
                      ButtonCase{"high_contrast_disabled", true, State::kDisabled, kGrayText, kFace,
                                 kFace, kFace, kGrayText, kNone},
                      ButtonCase{"high_contrast_focused", true, State::kFocused, kText, kFace,
                                 kFace, kFace, kText, kHighlight},
                      ButtonCase{"high_contrast_pressed", true, State::kPressed, kHighlight,
                                 kHighlight, kHighlight, kFace, kText, kHighlight}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// The labels: the link, a label in a colour of its own, one in the window-text colour.

struct LabelCase {
  const char* name;
  layout::TControlIndex label;
  bool high_contrast;
  COLORREF background, text;
};

void PrintTo(const LabelCase& row, std::ostream* out) { *out << row.name; }

class LabelColoursTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(LabelColoursTest, DrawsTheTextAndBackgroundInTheThemesColours) {
  const LabelCase& row = GetParam();
  DistinctSystemColors colours;
  // Never shown. It only gives DrawLabel a window with a text and a font, while the drawing goes
  // to the canvas.
  const UniqueWindow label(CreateWindowExW(0, L"Static", L"Zemrid", WS_POPUP, 0, 0, 120, 20,
                                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
  const core::TUniqueFont font = SharpFont();
  SendMessageW(label.get(), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
  Canvas canvas(120, 20);
  // Filled in by hand, as the system would do for WM_DRAWITEM, so no parent window or message is
  // needed. The fields not set here stay zero.
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_STATIC;
  item.hwndItem = label.get();
  item.hDC = canvas.dc();
  item.rcItem = {0, 0, 120, 20};
  setup::ui::DrawLabel(item, layout::kControls[row.label], row.label == layout::Label4,
                       row.high_contrast);
  // Exactly two colours may appear: a part of the rectangle left in another colour fails, and so
  // does a label without text.
  EXPECT_EQ(Hex(ColoursIn(canvas.dc(), item.rcItem)),
            Hex(std::set<COLORREF>{row.background, row.text}));
}

// "own_folder" expects kWindowText although high contrast is off, since that label takes its text
// colour from the system in the program's own look too. With high contrast on, the same label
// changes to kText, the button text colour.
INSTANTIATE_TEST_SUITE_P(
    Labels, LabelColoursTest,
    ::testing::Values(
        LabelCase{"own_link", layout::Label4, false, RGB(0xFF, 0xFF, 0xFF), RGB(0, 0, 0xFF)},
        LabelCase{"own_description", layout::paktanim, false, RGB(0xFF, 0xFF, 0xFF),
                  RGB(0x60, 0x60, 0x60)},
        LabelCase{"own_folder", layout::kurklasor, false, RGB(0xFF, 0xFF, 0xFF), kWindowText},
        LabelCase{"high_contrast_link", layout::Label4, true, kFace, kHotLight},
        LabelCase{"high_contrast_package_name", layout::pakname, true, kFace, kText},
        LabelCase{"high_contrast_folder", layout::kurklasor, true, kFace, kText}),
    testing_support::CaseName());

// ---------------------------------------------------------------------------
// The progress bar, half full.

struct ProgressCase {
  const char* name;
  bool high_contrast;
  COLORREF border, filled, empty;
};

void PrintTo(const ProgressCase& row, std::ostream* out) { *out << row.name; }

class ProgressColoursTest : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(ProgressColoursTest, DrawsBorderFilledAndEmptyParts) {
  const ProgressCase& row = GetParam();
  DistinctSystemColors colours;
  Canvas canvas(102, 12);
  // A border of one pixel on each side of 102 leaves 100 columns, so one percent is one column. At
  // 50 the filled part covers x = 1 to 50, and 51 is the first empty column; an error of one pixel
  // either way fails.
  setup::ui::DrawProgressBar(canvas.dc(), {0, 0, 102, 12}, 50, row.high_contrast);
  EXPECT_EQ(Hex(GetPixel(canvas.dc(), 0, 6)), Hex(row.border));
  EXPECT_EQ(Hex(GetPixel(canvas.dc(), 101, 6)), Hex(row.border));
  EXPECT_EQ(Hex(GetPixel(canvas.dc(), 50, 6)), Hex(row.filled));
  EXPECT_EQ(Hex(GetPixel(canvas.dc(), 51, 6)), Hex(row.empty));
}

INSTANTIATE_TEST_SUITE_P(
    Themes, ProgressColoursTest,
    ::testing::Values(ProgressCase{"own", false, RGB(0x80, 0x56, 0x00), RGB(0xE8, 0x9C, 0x00),
                                   RGB(0xFF, 0xE7, 0xB9)},
                      ProgressCase{"high_contrast", true, kText, kHighlight, kFace}),
    testing_support::CaseName());

}  // namespace
