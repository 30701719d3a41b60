// Pictures of what is on the screen, so a test can check a colour and anyone
// can look at a window's state afterwards (PNG through WIC).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb& other) const { return r == other.r && g == other.g && b == other.b; }
  bool operator!=(const Rgb& other) const { return !(*this == other); }
};

// "#RRGGBB", for messages.
std::string ToHex(Rgb colour);
// From 0xRRGGBB as written in colour tables.
constexpr Rgb RgbFromHex(std::uint32_t hex) {
  return Rgb{static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8),
             static_cast<std::uint8_t>(hex)};
}

class Image {
 public:
  Image() = default;
  Image(int width, int height) : width_(width), height_(height), pixels_(width * height) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  // The colour at (x, y), counted from the top left of the picture; throws
  // std::out_of_range outside it.
  Rgb At(int x, int y) const;
  void Set(int x, int y, Rgb colour) { pixels_.at(y * width_ + x) = colour; }
  // How many pixels of a rectangle (right/bottom exclusive) have this colour.
  int Count(RECT area, Rgb colour) const;
  // The smallest rectangle (right/bottom exclusive) around the pixels of
  // `area` that are not `background`; all zero when there are none.
  RECT InkBounds(RECT area, Rgb background) const;
  // A copy of the pixels inside `area`; throws std::out_of_range when the area
  // reaches outside the picture.
  Image Crop(RECT area) const;
  bool operator==(const Image& other) const {
    return width_ == other.width_ && height_ == other.height_ && pixels_ == other.pixels_;
  }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgb> pixels_;
};

// Copies a rectangle of the screen (BitBlt from the screen DC into a DIB
// section). Throws DriverError.
Image CaptureScreen(RECT screen_area);
// The whole window including its frame, or only its client area.
Image CaptureWindow(HWND window);
Image CaptureClient(HWND window);
// The window once it has finished painting: captures until two pictures taken
// a moment apart are the same (or `timeout` has passed).
Image CaptureSettledWindow(HWND window, int timeout_ms = 3000);

// Writes a PNG (Windows path, folders created). Throws DriverError.
void SavePng(const Image& image, const std::string& path);
// Reads a PNG back (to check what was saved).
Image LoadPng(const std::string& path);

}  // namespace e2e
