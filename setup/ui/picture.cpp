#include "ui/picture.h"

#include <wincodec.h>

#include <stdexcept>
#include <string_view>

#include "platform/resources.h"

namespace setup::ui {
namespace {

void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw std::runtime_error(std::string("Cannot decode picture: ") + what);
}

}  // namespace

TPicture LoadJpegResource(HINSTANCE instance, const wchar_t* name) {
  const std::string_view bytes = platform::ModuleResource(instance, name);
  if (bytes.empty()) throw std::runtime_error("Picture resource missing");

  core::TComPtr<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                         IID_IWICImagingFactory, factory.receive_void()),
        "imaging factory");
  core::TComPtr<IWICStream> stream;
  Check(factory->CreateStream(stream.receive()), "stream");
  Check(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                     static_cast<DWORD>(bytes.size())),
        "stream");
  core::TComPtr<IWICBitmapDecoder> decoder;
  Check(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                         decoder.receive()),
        "decoder");
  core::TComPtr<IWICBitmapFrameDecode> frame;
  Check(decoder->GetFrame(0, frame.receive()), "frame");
  // The factory's own converter rather than WICConvertBitmapSource: that helper is an import
  // of windowscodecs.dll, which is no KnownDLL and so could be taken from the program's folder.
  core::TComPtr<IWICFormatConverter> converted;
  Check(factory->CreateFormatConverter(converted.receive()), "converter");
  Check(converted->Initialize(frame.get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone,
                              nullptr, 0.0, WICBitmapPaletteTypeCustom),
        "conversion");
  UINT width = 0, height = 0;
  Check(converted->GetSize(&width, &height), "size");

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  TPicture picture;
  picture.Bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0));
  if (!picture.Bitmap) throw std::runtime_error("Cannot decode picture: bitmap");
  Check(converted->CopyPixels(nullptr, width * 4, width * height * 4, static_cast<BYTE*>(pixels)),
        "pixels");
  picture.Width = static_cast<int>(width);
  picture.Height = static_cast<int>(height);
  return picture;
}

void DrawPicture(HDC dc, const TPicture& picture, const RECT& dest) {
  if (!picture.Bitmap) return;
  core::TMemoryDc memory(CreateCompatibleDC(dc));
  core::TSelection selected(memory.get(), picture.Bitmap.get());
  SetStretchBltMode(dc, HALFTONE);
  SetBrushOrgEx(dc, 0, 0, nullptr);
  StretchBlt(dc, dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, memory.get(),
             0, 0, picture.Width, picture.Height, SRCCOPY);
}

}  // namespace setup::ui
