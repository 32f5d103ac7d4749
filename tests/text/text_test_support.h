// Shared by the text tests: whether fonts-wine's faces are installed, and
// masks and rasters written as ASCII pictures.
#pragma once

#include <filesystem>
#include <string>

#include "board/raster.h"
#include "shell/linux/freetype_renderer.h"

namespace text_test {

// fonts-wine's 96-dpi "MS Sans Serif" where the renderer would look for it.
inline bool BitmapFacesInstalled() {
    for (const auto& dir : linux_desktop::FontSources::System().BitmapFontDirs)
        if (std::filesystem::is_regular_file(dir / "sserife.fon")) return true;
    return false;
}

// 'n' for ink, '.' for none; one line per row.
inline std::string InkPicture(const board::TextMask& mask) {
    std::string out;
    for (std::int32_t y = 0; y < mask.Height; ++y) {
        for (std::int32_t x = 0; x < mask.Width; ++x) out += mask.InkAt(x, y) ? 'n' : '.';
        out += '\n';
    }
    return out;
}

inline bool HasInk(const board::TextMask& mask) {
    for (std::int32_t y = 0; y < mask.Height; ++y)
        for (std::int32_t x = 0; x < mask.Width; ++x)
            if (mask.InkAt(x, y)) return true;
    return false;
}

// '#' black, '.' red, 'n' navy, '?' anything else; the area `r` of `raster`.
inline std::string TilePicture(const board::Raster& raster, const board::Rect& r) {
    std::string out;
    for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
        for (std::int32_t x = r.Left; x < r.Right; ++x) {
            const board::Pixel p = raster.At(x, y);
            out += p == board::clBlack ? '#' : p == board::clRed ? '.' : p == board::clNavy ? 'n' : '?';
        }
        out += '\n';
    }
    return out;
}

inline std::string Lines(std::initializer_list<const char*> rows) {
    std::string out;
    for (const char* row : rows) (out += row) += '\n';
    return out;
}

}  // namespace text_test
