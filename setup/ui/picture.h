// JPEG pictures stored as resources of the executable, decoded by the
// platform's imaging components.
#pragma once

#include <windows.h>

#include "core/win32_handles.h"

namespace setup::ui {

struct TPicture {
  core::TUniqueBitmap Bitmap;
  int Width = 0;
  int Height = 0;
};

// Decodes the RCDATA resource `name`. Throws std::runtime_error when it is
// missing or not a picture.
TPicture LoadJpegResource(HINSTANCE instance, const wchar_t* name);

// Draws the picture into dest, scaled smoothly when the sizes differ.
void DrawPicture(HDC dc, const TPicture& picture, const RECT& dest);

}  // namespace setup::ui
