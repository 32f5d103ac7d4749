// Pictures the display keeps: bitmaps compatible with the screen, each
// selected into a memory device context of its own, so GDI copies between
// them and the window without the pixels passing through the program.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

#include "board/raster.h"
#include "shell/platform.h"

namespace win32 {

class GdiPicture final : public shell::DisplayPicture {
public:
    // A white picture of the given size; empty below 1 pixel. The white is
    // laid down when the picture is first drawn on or read, unless a copy
    // covered all of it before (see DcToCover). Throws
    // shell::EOutOfResources when the system cannot make the bitmap, and
    // "Canvas does not allow drawing" when it gives no memory device context.
    static std::unique_ptr<GdiPicture> Create(std::int32_t width, std::int32_t height);
    // The in-memory image handed to the display, at its size.
    static std::unique_ptr<GdiPicture> Upload(const board::Raster& image);

    ~GdiPicture() override;
    GdiPicture(const GdiPicture&) = delete;
    GdiPicture& operator=(const GdiPicture&) = delete;

    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    // The memory device context holding the bitmap, with the white laid
    // down if it is still due; nullptr when empty.
    HDC Dc() const;
    // The same, for a copy that covers all of the picture: no white first.
    // When that copy fails, Whiten leaves the picture as it was promised.
    HDC DcToCover();
    void Whiten();

private:
    GdiPicture() = default;

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    HBITMAP bitmap_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    mutable bool whiteDue_ = false;
};

// `picture` as one of ours, or nullptr when another platform made it.
const GdiPicture* AsGdiPicture(const shell::DisplayPicture& picture);
GdiPicture* AsGdiPicture(shell::DisplayPicture& picture);

// GDI's colour for a board pixel (0x00RRGGBB).
inline COLORREF ToColorRef(board::Pixel p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

}  // namespace win32
