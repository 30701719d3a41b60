#include "screenshot.h"

#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "common.h"
#include "core/utf8.h"
#include "core/win32_handles.h"
#include "window_tree.h"

namespace e2e {

namespace {

void Check(HRESULT result, const char* what) {
  if (FAILED(result)) ThrowWin32Error(std::string(what) + " (WIC)", static_cast<DWORD>(result));
}

void CreateFolders(const std::wstring& file) {
  for (std::size_t slash = file.find(L'\\', 3); slash != std::wstring::npos;
       slash = file.find(L'\\', slash + 1)) {
    CreateDirectoryW(file.substr(0, slash).c_str(), nullptr);
  }
}

}  // namespace

std::string ToHex(Rgb colour) {
  char text[8];
  std::snprintf(text, sizeof(text), "#%02X%02X%02X", colour.r, colour.g, colour.b);
  return text;
}

Rgb Image::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) {
    throw std::out_of_range("pixel (" + std::to_string(x) + "," + std::to_string(y) +
                            ") outside a picture of " + std::to_string(width_) + "x" +
                            std::to_string(height_));
  }
  return pixels_[y * width_ + x];
}

int Image::Count(RECT area, Rgb colour) const {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (At(x, y) == colour) ++count;
    }
  }
  return count;
}

RECT Image::InkBounds(RECT area, Rgb background) const {
  RECT bounds{area.right, area.bottom, area.left, area.top};
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (At(x, y) == background) continue;
      bounds.left = std::min<LONG>(bounds.left, x);
      bounds.top = std::min<LONG>(bounds.top, y);
      bounds.right = std::max<LONG>(bounds.right, x + 1);
      bounds.bottom = std::max<LONG>(bounds.bottom, y + 1);
    }
  }
  return bounds.left < bounds.right ? bounds : RECT{0, 0, 0, 0};
}

Image Image::Crop(RECT area) const {
  if (area.left < 0 || area.top < 0 || area.right > width_ || area.bottom > height_ ||
      area.left > area.right || area.top > area.bottom) {
    throw std::out_of_range("crop (" + std::to_string(area.left) + "," + std::to_string(area.top) +
                            ")-(" + std::to_string(area.right) + "," + std::to_string(area.bottom) +
                            ") outside a picture of " + std::to_string(width_) + "x" +
                            std::to_string(height_));
  }
  Image part(area.right - area.left, area.bottom - area.top);
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) part.Set(x - area.left, y - area.top, At(x, y));
  }
  return part;
}

Image CaptureScreen(RECT area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  if (width <= 0 || height <= 0) throw DriverError("CaptureScreen: empty rectangle");

  core::TWindowDc screen(nullptr);
  if (screen.get() == nullptr) ThrowLastError("GetDC(screen)");
  core::TMemoryDc memory(CreateCompatibleDC(screen.get()));
  if (memory.get() == nullptr) ThrowLastError("CreateCompatibleDC");

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  core::TUniqueBitmap bitmap(
      CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (bitmap.get() == nullptr || bits == nullptr) ThrowLastError("CreateDIBSection");
  {
    core::TSelection selected(memory.get(), bitmap.get());
    if (!selected.ok()) ThrowLastError("SelectObject");
    if (!BitBlt(memory.get(), 0, 0, width, height, screen.get(), area.left, area.top, SRCCOPY)) {
      ThrowLastError("BitBlt from the screen");
    }
    GdiFlush();
  }
  Image image(width, height);
  const auto* pixels = static_cast<const std::uint32_t*>(bits);  // 0x00RRGGBB
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[y * width + x];
      image.Set(x, y, RgbFromHex(p & 0xFFFFFF));
    }
  }
  return image;
}

Image CaptureWindow(HWND window) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) ThrowLastError("GetWindowRect");
  return CaptureScreen(rect);
}

Image CaptureClient(HWND window) { return CaptureScreen(ClientRectOnScreen(window)); }

Image CaptureSettledWindow(HWND window, int timeout_ms) {
  // Painting is the lowest of the target's messages, and there is no reply
  // that says it is done.
  Image previous = CaptureWindow(window);
  Image current;
  WaitUntil(
      [&] {
        current = CaptureWindow(window);
        const bool same = current == previous;
        previous = current;
        return same;
      },
      Milliseconds(timeout_ms), Milliseconds(150));
  return current;
}

void SavePng(const Image& image, const std::string& path) {
  core::TComApartment com;
  const std::wstring wide_path = core::Widen(path);
  CreateFolders(wide_path);
  core::TComPtr<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, factory.receive_void()),
        "CoCreateInstance(WICImagingFactory)");
  core::TComPtr<IWICStream> stream;
  Check(factory->CreateStream(stream.receive()), "CreateStream");
  Check(stream->InitializeFromFilename(wide_path.c_str(), GENERIC_WRITE), ("open " + path).c_str());
  core::TComPtr<IWICBitmapEncoder> encoder;
  Check(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.receive()),
        "CreateEncoder(PNG)");
  Check(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache), "encoder Initialize");
  core::TComPtr<IWICBitmapFrameEncode> frame;
  Check(encoder->CreateNewFrame(frame.receive(), nullptr), "CreateNewFrame");
  Check(frame->Initialize(nullptr), "frame Initialize");
  Check(frame->SetSize(image.Width(), image.Height()), "SetSize");
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  Check(frame->SetPixelFormat(&format), "SetPixelFormat");
  if (!IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
    throw DriverError("PNG encoder does not take 24-bit BGR pixels");
  }
  const UINT stride = static_cast<UINT>((image.Width() * 3 + 3) & ~3);
  std::vector<BYTE> rows(static_cast<std::size_t>(stride) * image.Height());
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      const Rgb colour = image.At(x, y);
      BYTE* pixel = &rows[y * stride + x * 3];
      pixel[0] = colour.b;
      pixel[1] = colour.g;
      pixel[2] = colour.r;
    }
  }
  Check(frame->WritePixels(image.Height(), stride, static_cast<UINT>(rows.size()), rows.data()),
        "WritePixels");
  Check(frame->Commit(), "frame Commit");
  Check(encoder->Commit(), "encoder Commit");
}

Image LoadPng(const std::string& path) {
  core::TComApartment com;
  const std::wstring wide_path = core::Widen(path);
  core::TComPtr<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, factory.receive_void()),
        "CoCreateInstance(WICImagingFactory)");
  core::TComPtr<IWICBitmapDecoder> decoder;
  Check(factory->CreateDecoderFromFilename(wide_path.c_str(), nullptr, GENERIC_READ,
                                           WICDecodeMetadataCacheOnDemand, decoder.receive()),
        ("open " + path).c_str());
  core::TComPtr<IWICBitmapFrameDecode> frame;
  Check(decoder->GetFrame(0, frame.receive()), "GetFrame");
  core::TComPtr<IWICFormatConverter> converter;
  Check(factory->CreateFormatConverter(converter.receive()), "CreateFormatConverter");
  Check(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                              nullptr, 0.0, WICBitmapPaletteTypeCustom),
        "converter Initialize");
  UINT width = 0, height = 0;
  Check(converter->GetSize(&width, &height), "GetSize");
  std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height * 4);
  Check(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels.size()), pixels.data()),
        "CopyPixels");
  Image image(static_cast<int>(width), static_cast<int>(height));
  for (UINT y = 0; y < height; ++y) {
    for (UINT x = 0; x < width; ++x) {
      const BYTE* p = &pixels[(y * width + x) * 4];
      image.Set(static_cast<int>(x), static_cast<int>(y), Rgb{p[2], p[1], p[0]});
    }
  }
  return image;
}

}  // namespace e2e
