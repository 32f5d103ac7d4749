// The program's icon: 32 x 32 pixels in the 16 colours of the standard
// palette, drawn as text so that every platform builds its icon from the same
// picture. It shows a scrambled desktop cut into tiles by black grid lines,
// with the red hole tile and its navy text in the middle.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace shell {

constexpr std::int32_t IconSize = 32;

// 0x00RRGGBB, indexed by the hex digits of IconRows.
constexpr std::array<std::uint32_t, 16> IconPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// One hex digit per pixel, top row first.
constexpr std::array<std::string_view, IconSize> IconRows = {
    "00000000000000000000000000000000", "0CCCCCCCCC0EEEEEEEEEE06666666660", "0CCCCCCCCC0EEEEEEEEEE06666666660",
    "0CCCCCCCCC0EEEEEEEEEE06666666660", "0CCCCCCCCC0EEEEBBBBEE06666666660", "0CCCCCCCCC0EEEBBBBBBE06666666660",
    "0CCCCCCCCC0EEEBBBBBBE06666666660", "0CCCCCCCCC0EEEBBBBBBE06666666660", "0CCCCCCCCC0EEEEBBBBEE06666666660",
    "0CCCCCCCCC0EEEEEEEEEE06666666660", "00000000000000000000000000000000", "0AAAAAAAAA099999999990CCCCCCCCC0",
    "0AAAAAAAAA094444449990CCCCCCCCC0", "0AAAAAAAAA094444449990CCCCCCCCC0", "0AAAAAAAAA099999999990CCCCCCCCC0",
    "0AAAAAAAAA094444444990CCCCCCCCC0", "0AAAAAAAAA099999999990CCCCCCCCC0", "0AAAAAAAAA094444444490CCCCCCCCC0",
    "0AAAAAAAAA099999999990CCCCCCCCC0", "0AAAAAAAAA099999999990CCCCCCCCC0", "0AAAAAAAAA099999999990CCCCCCCCC0",
    "00000000000000000000000000000000", "0AAAAAAAAA066666666660AAAAAAAAA0", "0AAAAAAAAA066666666660AAAAAAAAA0",
    "0AAAAAAAAA066666666660AAAAAAAAA0", "0222222222066666666660AAAAAAAAA0", "0222222222066666666660AAAAAAAAA0",
    "0222222222066666666660AAAAAAAAA0", "0222222222066666666660AAAAAAAAA0", "0222222222066666666660AAAAAAAAA0",
    "0222222222066666666660AAAAAAAAA0", "00000000000000000000000000000000",
};

// The palette index of pixel (x, y).
constexpr std::uint8_t IconIndex(std::int32_t x, std::int32_t y) {
    const char c = IconRows[std::size_t(y)][std::size_t(x)];
    return std::uint8_t(c <= '9' ? c - '0' : c - 'A' + 10);
}

// Pixel (x, y) as 0x00RRGGBB; the icon is opaque everywhere.
constexpr std::uint32_t IconPixel(std::int32_t x, std::int32_t y) { return IconPalette[IconIndex(x, y)]; }

static_assert(
    [] {
        for (const auto row : IconRows) {
            if (row.size() != std::size_t(IconSize)) return false;
            for (const char c : row)
                if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
        }
        return true;
    }(),
    "every icon row is 32 hex digits");

}  // namespace shell
