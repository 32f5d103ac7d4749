// Images that GDI can draw on and copy from: 32-bpp top-down DIB sections,
// whose memory is the board's raster (0x00RRGGBB is the DIB's B, G, R, 0
// byte order), each selected into a memory device context of its own.
#pragma once

#include <windows.h>

#include <cstdint>

#include "board/raster.h"

namespace win32 {

// A white image of the given size; empty below 1 pixel. Throws
// shell::EOutOfResources when the system cannot make the bitmap.
board::Raster CreateDibImage(std::int32_t width, std::int32_t height);

// The memory device context holding `image`'s pixels, or nullptr when the
// raster was not made by CreateDibImage (or is empty). Call GdiFlush before
// reading pixels that GDI drew.
HDC DibDeviceContext(const board::Raster& image);

}  // namespace win32
