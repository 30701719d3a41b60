// End-to-end tests of how the setup window looks, read from screenshots of the
// real setup.exe: its frame, size and controls at 96 and 144 DPI, the colours
// of its labels, and its buttons' colours in each state.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "input.h"
#include "registry.h"
#include "setup_fixture.h"

namespace e2e {
namespace {

constexpr Rgb kWhite = RgbFromHex(0xFFFFFF);
constexpr Rgb kBlack = RgbFromHex(0x000000);
constexpr Rgb kBlue = RgbFromHex(0x0000FF);
constexpr Rgb kGrey = RgbFromHex(0x606060);
constexpr Rgb kFocusFrame = RgbFromHex(0xFF8040);

// A realistic package text, so that the pictures show the window as users see it.
constexpr char kPackageText[] =
    "Tam paket\r\nBu kurulum paketi, Zemrid-1 program dosyalarını, 27 tane metin dosyasını, 4 "
    "tane fihrist dosyasını içermektedir.\r\n";

RECT Inflated(RECT rect, int by) {
  InflateRect(&rect, by, by);
  return rect;
}

std::string Text(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

int Area(const RECT& r) { return (r.right - r.left) * (r.bottom - r.top); }

// True when `pixel` is `colour` blended with white, as anti-aliased text in
// that colour on a white background is: every channel is the same share of
// the way from white to the colour.
bool IsShadeOf(Rgb pixel, Rgb colour) {
  const int p[] = {pixel.r, pixel.g, pixel.b};
  const int c[] = {colour.r, colour.g, colour.b};
  double low = 1.0, high = 0.0;
  for (int i = 0; i < 3; ++i) {
    if (c[i] == 255) {
      if (p[i] < 253) return false;
      continue;
    }
    const double share = (255.0 - p[i]) / (255.0 - c[i]);
    low = std::min(low, share);
    high = std::max(high, share);
  }
  return high - low <= 0.03;
}

// ---------------------------------------------------------------------------
// The window at start, at 96 and at 144 DPI: the program scales its own layout.

struct DpiCase {
  const char* name;
  DWORD dpi;
};

void PrintTo(const DpiCase& row, std::ostream* out) { *out << row.name; }

class WindowLayoutTest : public SetupTest, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(WindowLayoutTest, HasItsFrameSizeAndControlsInPlace) {
  SetDpi(GetParam().dpi);
  MakeDistribution();
  WriteSetupText(Cp1254(kPackageText));
  StartSetup();
  WaitForStartUp();

  const WindowInfo window = DescribeWindow(Window());
  EXPECT_EQ(window.class_name, kWindowClass);
  EXPECT_EQ(window.text, kWindowCaption);
  const RECT client = ClientRectOnScreen(Window());
  EXPECT_EQ(client.right - client.left, Scale(kClientWidth));
  EXPECT_EQ(client.bottom - client.top, Scale(kClientHeight));
  // Centred on the screen, frame included.
  EXPECT_NEAR(window.screen.left + window.screen.right, GetSystemMetrics(SM_CXSCREEN), 1)
      << Text(window.screen);
  EXPECT_NEAR(window.screen.top + window.screen.bottom, GetSystemMetrics(SM_CYSCREEN), 1)
      << Text(window.screen);
  // A caption but no caption-bar buttons, and a fixed dialog border.
  EXPECT_EQ(window.style & WS_CAPTION, WS_CAPTION);
  EXPECT_EQ(window.style & WS_SYSMENU, 0);
  EXPECT_EQ(window.style & WS_MINIMIZEBOX, 0);
  EXPECT_EQ(window.style & WS_MAXIMIZEBOX, 0);
  EXPECT_EQ(window.style & WS_THICKFRAME, 0);
  EXPECT_EQ(window.ex_style & WS_EX_DLGMODALFRAME, WS_EX_DLGMODALFRAME);

  // The controls that are windows, in creation order: the labels, then the
  // buttons in their tab order, then the progress bar (hidden until an
  // installation runs). Their first texts, except those the start-up steps
  // have replaced.
  struct Expected {
    ControlPlace place;
    const char* class_name;
    std::string text;
    bool visible = true;
  };
  const std::vector<Expected> expected = {
      {kWebLink, kLabelClass, ControlAt(kWebLink).text},  // the host: checked below
      {kFolderLabel, kLabelClass, ProgramFilesDir() + kAppFolder},
      {kPackageName, kLabelClass, "Tam paket"},
      {kFolderCaptionLabel, kLabelClass, "Zemrid-1, aşağıdaki klasöre kurulacaktır:"},
      {kPackageDescription, kLabelClass,
       "Bu kurulum paketi, Zemrid-1 program dosyalarını, 27 tane metin dosyasını, 4 tane fihrist "
       "dosyasını içermektedir."},
      {kInstallButtonPlace, kButtonClass, kInstallButton},
      {kExitButtonPlace, kButtonClass, kExitButton},
      {kFolderButtonPlace, kButtonClass, kFolderButton},
      {kProgressBar, "ZemridProgressBar", "", false},
  };
  const std::vector<WindowInfo> children = ChildWindows(Window());
  ASSERT_EQ(children.size(), expected.size()) << Describe(children);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].place.name);
    const WindowInfo& child = children[i];
    const RECT want = Scaled(expected[i].place);
    EXPECT_EQ(child.class_name, expected[i].class_name);
    EXPECT_EQ(child.text, expected[i].text);
    EXPECT_EQ(child.visible, expected[i].visible);
    // The stored layout is scaled position by position: one pixel of rounding.
    EXPECT_NEAR(child.client.left, want.left, 1) << Text(child.client);
    EXPECT_NEAR(child.client.top, want.top, 1) << Text(child.client);
    EXPECT_NEAR(child.client.right, want.right, 1) << Text(child.client);
    EXPECT_NEAR(child.client.bottom, want.bottom, 1) << Text(child.client);
  }
  EXPECT_FALSE(children[0].text.empty());

  const Image shot = Screenshot("started");
  const Image area = ClientPart(shot, Window());
  ASSERT_EQ(area.Width(), Scale(kClientWidth));
  ASSERT_EQ(area.Height(), Scale(kClientHeight));

  // The pictures: drawn inside their boxes and filling most of them.
  for (const ControlPlace& picture : {kLogo, kHeading}) {
    SCOPED_TRACE(picture.name);
    const RECT box = Scaled(picture);
    const RECT ink = area.InkBounds(Inflated(box, Scale(8)), kWhite);
    EXPECT_GE(ink.left, box.left) << Text(ink);
    EXPECT_GE(ink.top, box.top) << Text(ink);
    EXPECT_LE(ink.right, box.right) << Text(ink);
    EXPECT_LE(ink.bottom, box.bottom) << Text(ink);
    EXPECT_GE(ink.right - ink.left, (box.right - box.left) * 8 / 10) << Text(ink);
    EXPECT_GE(ink.bottom - ink.top, (box.bottom - box.top) * 6 / 10) << Text(ink);
  }

  // The bevel: one line along the bottom edge of its box, the full width
  // (Label2 above reaches into the top of the box).
  const RECT bevel = Scaled(kBevel);
  std::vector<LONG> lines;
  for (LONG y = Scaled(kFolderCaptionLabel).bottom + 1; y < bevel.bottom; ++y) {
    const RECT row{bevel.left, y, bevel.right, y + 1};
    if (area.Count(row, kWhite) != Area(row)) lines.push_back(y);
  }
  ASSERT_EQ(lines.size(), 1u) << "rows drawn in the bevel's box " << Text(bevel);
  EXPECT_GE(lines[0], bevel.bottom - 2);
  EXPECT_EQ(area.Count(RECT{bevel.left, lines[0], bevel.right, lines[0] + 1}, kWhite), 0);

  // Everything else is the white background.
  std::vector<RECT> boxes = {Scaled(kLogo), Scaled(kHeading), Scaled(kBevel)};
  for (const Expected& control : expected) boxes.push_back(Inflated(Scaled(control.place), 1));
  int stray = 0;
  POINT first{-1, -1};
  for (int y = 0; y < area.Height(); ++y) {
    for (int x = 0; x < area.Width(); ++x) {
      bool in_box = false;
      for (const RECT& box : boxes) in_box = in_box || PtInRect(&box, POINT{x, y});
      if (!in_box && area.At(x, y) != kWhite) {
        if (stray++ == 0) first = POINT{x, y};
      }
    }
  }
  EXPECT_EQ(stray, 0) << "pixels off white outside the controls, the first at (" << first.x << ","
                      << first.y << "): " << ToHex(area.At(first.x, first.y));
}

INSTANTIATE_TEST_SUITE_P(Dpi, WindowLayoutTest,
                         ::testing::Values(DpiCase{"dpi_96", 96}, DpiCase{"dpi_144", 144}),
                         testing_support::CaseName());

// ---------------------------------------------------------------------------
// Label colours: the link blue and underlined, the package name blue, the
// description grey, the others in the system's window-text colour (black
// unless the user chose another); the buttons' captions black in any case.

struct LabelColourCase {
  const char* name;
  const char* window_text_setting;  // HKCU\Control Panel\Colors "WindowText"; nullptr: as is
  Rgb window_text;
};

void PrintTo(const LabelColourCase& row, std::ostream* out) { *out << row.name; }

class LabelColourTest : public SetupTest, public ::testing::WithParamInterface<LabelColourCase> {};

TEST_P(LabelColourTest, LabelsShowTheirColours) {
  const LabelColourCase& row = GetParam();
  if (row.window_text_setting != nullptr) {
    SetRegistryString(HKEY_CURRENT_USER, "Control Panel\\Colors", "WindowText",
                      row.window_text_setting);
  }
  MakeDistribution();
  WriteSetupText(Cp1254(kPackageText));
  StartSetup();
  WaitForStartUp();
  const Image shot = Screenshot("started");

  struct LabelLook {
    ControlPlace place;
    Rgb colour;
    bool underlined;
  };
  for (const LabelLook& label :
       {LabelLook{kWebLink, kBlue, true}, LabelLook{kPackageName, kBlue, false},
        LabelLook{kFolderCaptionLabel, row.window_text, false},
        LabelLook{kFolderLabel, row.window_text, false},
        LabelLook{kPackageDescription, kGrey, false}}) {
    SCOPED_TRACE(label.place.name);
    const Image text = ClientPart(shot, ControlAt(label.place).handle);
    const RECT all{0, 0, text.Width(), text.Height()};
    EXPECT_GT(text.Count(all, label.colour), 0) << "no pixel of " << ToHex(label.colour);
    int other = 0;
    Rgb an_other;
    for (int y = 0; y < text.Height(); ++y) {
      for (int x = 0; x < text.Width(); ++x) {
        if (!IsShadeOf(text.At(x, y), label.colour) && other++ == 0) an_other = text.At(x, y);
      }
    }
    EXPECT_EQ(other, 0) << "pixels in another colour than " << ToHex(label.colour) << ", such as "
                        << ToHex(an_other);
    // An underline is a row of the text's colour as wide as the text.
    const RECT ink = text.InkBounds(all, kWhite);
    bool underline = false;
    for (LONG y = ink.top; y < ink.bottom; ++y) {
      const RECT row_of_ink{ink.left, y, ink.right, y + 1};
      underline = underline || text.Count(row_of_ink, label.colour) >= Area(row_of_ink) * 9 / 10;
    }
    EXPECT_EQ(underline, label.underlined) << "ink " << Text(ink);
  }
  for (const char* caption : {kInstallButton, kExitButton, kFolderButton}) {
    const Image button = ClientPart(shot, Button(caption).handle);
    EXPECT_GT(button.Count(RECT{4, 4, button.Width() - 4, button.Height() - 4}, kBlack), 0)
        << caption << ": no black in the caption";
  }
}

INSTANTIATE_TEST_SUITE_P(Colours, LabelColourTest,
                         ::testing::Values(LabelColourCase{"default_colours", nullptr, kBlack},
                                           LabelColourCase{"window_text_colour_chosen", "160 32 96",
                                                           RgbFromHex(0xA02060)}),
                         testing_support::CaseName());

// The pointer over the link shows its own cursor, the hand, and the window's
// arrow again when it leaves. (Wine keeps cursor handles per process, so the
// test can compare the program's cursors with each other but not with a hand
// cursor of its own.)
TEST_F(SetupTest, LinkHasItsOwnCursor) {
  MakeDistribution();
  WriteSetupText(Cp1254(kPackageText));
  StartSetup();
  WaitForStartUp();
  MoveMouseTo(CentreOf(ControlAt(kFolderCaptionLabel).handle));
  Settle(Window());
  const HCURSOR arrow = ShownCursor();
  Hover(ControlAt(kWebLink).handle);
  const HCURSOR over_link = ShownCursor();
  Hover(Button(kExitButton).handle);
  const HCURSOR over_button = ShownCursor();
  MoveMouseTo(CentreOf(ControlAt(kFolderCaptionLabel).handle));
  Settle(Window());
  EXPECT_NE(arrow, nullptr);
  EXPECT_NE(over_link, nullptr);
  EXPECT_NE(over_link, arrow);
  EXPECT_EQ(over_button, arrow);
  EXPECT_EQ(ShownCursor(), arrow);
}

// ---------------------------------------------------------------------------
// The buttons' colours in each state reachable now (the disabled look needs
// the installation's finished state), with the focus frame and the caption.

struct XiColours {
  Rgb face, dark_edge, light_edge, border, text;
};
constexpr XiColours kNormal{RgbFromHex(0xFFDD95), RgbFromHex(0xE89C00), RgbFromHex(0xFFE7B9),
                            RgbFromHex(0x805600), kBlack};
constexpr XiColours kHot{RgbFromHex(0xFFD06F), RgbFromHex(0xD28E00), RgbFromHex(0xFFDA95),
                         RgbFromHex(0x805600), kBlack};
constexpr XiColours kPressed{RgbFromHex(0xFFD06F), RgbFromHex(0xFFD98A), RgbFromHex(0xB77700),
                             RgbFromHex(0xA67000), kBlack};

enum class Touch { kNone, kPointerOver, kLeftButtonHeld, kSpaceHeld };

struct ButtonLookCase {
  const char* name;
  const char* button;
  ControlPlace place;
  Touch touch;
  XiColours colours;
  bool focused;
  Rgb face_after;  // once the touch ends: the pointer leaves, the button or key goes up
};

void PrintTo(const ButtonLookCase& row, std::ostream* out) { *out << row.name; }

class ButtonLookTest : public SetupTest, public ::testing::WithParamInterface<ButtonLookCase> {
 protected:
  // The caption's ink inside the focus frame.
  static RECT CaptionInk(const Image& button, Rgb face) {
    return button.InkBounds(RECT{4, 4, button.Width() - 4, button.Height() - 4}, face);
  }
};

TEST_P(ButtonLookTest, ShowsTheColoursOfItsState) {
  const ButtonLookCase& row = GetParam();
  MakeDistribution();
  WriteSetupText(Cp1254(kPackageText));
  StartSetup();
  WaitForStartUp();
  const HWND button = Button(row.button).handle;
  const bool pressed = row.touch == Touch::kLeftButtonHeld || row.touch == Touch::kSpaceHeld;

  // The look just before the press (the pointer is over the button before it
  // goes down), to see the caption move.
  if (row.touch == Touch::kPointerOver || row.touch == Touch::kLeftButtonHeld) Hover(button);
  const Image before = ClientPart(Screenshot(std::string(row.name) + "-before"), button);
  if (row.touch == Touch::kLeftButtonHeld) MouseDownAt(CentreOf(button));
  if (row.touch == Touch::kSpaceHeld) KeyDown(VK_SPACE);
  Settle(Window());
  const Image look = ClientPart(Screenshot(row.name), button);

  const int w = look.Width();
  const int h = look.Height();
  ASSERT_EQ(w, row.place.width);
  ASSERT_EQ(h, row.place.height);
  const XiColours& c = row.colours;
  auto expect_all = [&](RECT part, Rgb colour, const char* what) {
    EXPECT_EQ(look.Count(part, colour), Area(part))
        << what << " " << Text(part) << " is not all " << ToHex(colour) << "; at its start "
        << ToHex(look.At(part.left, part.top));
  };
  EXPECT_GT(look.Count(RECT{0, 0, w, h}, c.face), w * h / 2) << "face " << ToHex(c.face);
  // A 1-pixel frame in the border colour.
  expect_all(RECT{0, 0, w, 1}, c.border, "top border");
  expect_all(RECT{0, h - 1, w, h}, c.border, "bottom border");
  expect_all(RECT{0, 0, 1, h}, c.border, "left border");
  expect_all(RECT{w - 1, 0, w, h}, c.border, "right border");
  // Inside it a 1-pixel bevel: top and left light, right and bottom dark
  // (their corners aside).
  expect_all(RECT{2, 1, w - 2, 2}, c.light_edge, "top edge");
  expect_all(RECT{1, 2, 2, h - 2}, c.light_edge, "left edge");
  expect_all(RECT{w - 2, 2, w - 1, h - 2}, c.dark_edge, "right edge");
  expect_all(RECT{2, h - 2, w - 2, h - 1}, c.dark_edge, "bottom edge");
  // Between the bevel and the focus frame, the face.
  expect_all(RECT{2, 2, w - 2, 3}, c.face, "face along the top");
  expect_all(RECT{2, 2, 3, h - 2}, c.face, "face along the left");
  // The caption in the text colour.
  EXPECT_GT(look.Count(RECT{4, 4, w - 4, h - 4}, c.text), 0) << "caption " << ToHex(c.text);
  // The focus frame: 1 pixel, three pixels inside the edge.
  if (row.focused) {
    expect_all(RECT{3, 3, w - 3, 4}, kFocusFrame, "focus frame top");
    expect_all(RECT{3, h - 4, w - 3, h - 3}, kFocusFrame, "focus frame bottom");
    expect_all(RECT{3, 3, 4, h - 3}, kFocusFrame, "focus frame left");
    expect_all(RECT{w - 4, 3, w - 3, h - 3}, kFocusFrame, "focus frame right");
    EXPECT_EQ(look.Count(RECT{0, 0, w, h}, kFocusFrame), 2 * (w - 6) + 2 * (h - 8));
  } else {
    EXPECT_EQ(look.Count(RECT{0, 0, w, h}, kFocusFrame), 0);
  }

  const RECT ink = CaptionInk(look, c.face);
  if (pressed) {
    // The caption moves 1 pixel right and down while the button is pressed.
    RECT moved = CaptionInk(before, before.At(2, 2));
    OffsetRect(&moved, 1, 1);
    EXPECT_TRUE(EqualRect(&ink, &moved)) << "pressed " << Text(ink) << ", before " << Text(moved);
  } else {
    // The caption is centred (its letters' side bearings aside).
    EXPECT_NEAR(ink.left + ink.right, w, 2) << Text(ink);
  }

  // The touch ends ("Kur" clicked does nothing yet): the look follows at once.
  if (row.touch == Touch::kNone) return;
  if (row.touch == Touch::kPointerOver)
    MoveMouseTo(CentreOf(ControlAt(kFolderCaptionLabel).handle));
  if (row.touch == Touch::kLeftButtonHeld) MouseUp();
  if (row.touch == Touch::kSpaceHeld) KeyUp(VK_SPACE);
  // (Wine tells a window that the pointer left it only at its next check, a
  // fraction of a second later: wait for the look rather than expect it now.)
  const bool changed =
      WaitUntil([&] { return CaptureClient(button).At(2, 2) == row.face_after; }, kStepTimeout);
  const Image after = ClientPart(Screenshot(std::string(row.name) + "-after"), button);
  EXPECT_TRUE(changed) << ToHex(after.At(2, 2)) << " instead of " << ToHex(row.face_after);
  EXPECT_TRUE(SetupProcess().Running());
}

INSTANTIATE_TEST_SUITE_P(
    States, ButtonLookTest,
    ::testing::Values(ButtonLookCase{"normal", kFolderButton, kFolderButtonPlace, Touch::kNone,
                                     kNormal, false, kNormal.face},
                      ButtonLookCase{"normal_focused", kInstallButton, kInstallButtonPlace,
                                     Touch::kNone, kNormal, true, kNormal.face},
                      ButtonLookCase{"hot", kFolderButton, kFolderButtonPlace, Touch::kPointerOver,
                                     kHot, false, kNormal.face},
                      ButtonLookCase{"hot_focused", kInstallButton, kInstallButtonPlace,
                                     Touch::kPointerOver, kHot, true, kNormal.face},
                      ButtonLookCase{"pressed_by_mouse", kInstallButton, kInstallButtonPlace,
                                     Touch::kLeftButtonHeld, kPressed, true, kHot.face},
                      ButtonLookCase{"pressed_by_space", kInstallButton, kInstallButtonPlace,
                                     Touch::kSpaceHeld, kPressed, true, kNormal.face}),
    testing_support::CaseName());

}  // namespace
}  // namespace e2e
