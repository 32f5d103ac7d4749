// The program's icon: a scrambled desktop cut into tiles by black grid
// lines, with the red hole tile and its navy text in the middle. Its one
// design is a list of rectangles on a 32 x 32 grid. The program's own
// 32 x 32 picture in the 16 colours of the standard palette is made from it
// by the compiler; tools/icon_design.h draws the same design at the other
// icon sizes and as SVG.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace shell {

constexpr std::int32_t IconSize = 32;  // the design's grid, and the program's own picture

// A filled rectangle on the design grid; Right and Bottom are exclusive.
struct IconShape {
    std::int32_t Left, Top, Right, Bottom;
    std::uint32_t Colour;  // 0x00RRGGBB
};

constexpr std::uint32_t IconGridColour = 0x000000;

// Painted in order, each over the ones before it: the desktop's pieces (each
// reaching into the grid lines around it, so that no size leaves a gap),
// what is on them, and the black grid lines last.
constexpr std::array IconShapes = {
    IconShape{0, 0, 32, 32, IconGridColour},
    // The top row: sky, the sun's cell, water.
    IconShape{0, 0, 11, 11, 0x0000FF},
    IconShape{10, 0, 22, 11, 0x00FFFF},
    IconShape{21, 0, 32, 11, 0x008080},
    IconShape{15, 4, 19, 9, 0xFFFF00},
    IconShape{14, 5, 20, 8, 0xFFFF00},
    // The middle row: a field, the red hole tile with its three lines of
    // navy text, sky.
    IconShape{0, 10, 11, 22, 0x00FF00},
    IconShape{10, 10, 22, 22, 0xFF0000},
    IconShape{12, 12, 18, 14, 0x000080},
    IconShape{12, 15, 19, 16, 0x000080},
    IconShape{12, 17, 20, 18, 0x000080},
    IconShape{21, 10, 32, 22, 0x0000FF},
    // The bottom row: a field over dark grass, water, a field.
    IconShape{0, 21, 11, 25, 0x00FF00},
    IconShape{0, 25, 11, 32, 0x008000},
    IconShape{10, 21, 22, 32, 0x008080},
    IconShape{21, 21, 32, 32, 0x00FF00},
    // The grid lines.
    IconShape{0, 0, 1, 32, IconGridColour},
    IconShape{10, 0, 11, 32, IconGridColour},
    IconShape{21, 0, 22, 32, IconGridColour},
    IconShape{31, 0, 32, 32, IconGridColour},
    IconShape{0, 0, 32, 1, IconGridColour},
    IconShape{0, 10, 32, 11, IconGridColour},
    IconShape{0, 21, 32, 22, IconGridColour},
    IconShape{0, 31, 32, 32, IconGridColour},
};

// The standard palette, 0x00RRGGBB, in the order of its indices.
constexpr std::array<std::uint32_t, 16> IconPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

namespace icon_detail {

constexpr std::size_t PaletteIndexOf(std::uint32_t colour) {
    for (std::size_t i = 0; i < IconPalette.size(); ++i)
        if (IconPalette[i] == colour) return i;
    return IconPalette.size();
}

static_assert(
    [] {
        for (const IconShape& shape : IconShapes)
            if (PaletteIndexOf(shape.Colour) == IconPalette.size() || shape.Left < 0 || shape.Top < 0 ||
                shape.Right > IconSize || shape.Bottom > IconSize || shape.Left >= shape.Right ||
                shape.Top >= shape.Bottom)
                return false;
        return true;
    }(),
    "every shape lies on the grid in a colour of the palette");

// The palette index of every pixel, top row first: the last shape that
// covers it. At the design's own size every shape lies on whole pixels.
constexpr std::size_t PixelCount = std::size_t(IconSize) * std::size_t(IconSize);
constexpr std::array<std::uint8_t, PixelCount> IconIndices = [] {
    std::array<std::uint8_t, PixelCount> indices{};
    for (const IconShape& shape : IconShapes)
        for (std::int32_t y = shape.Top; y < shape.Bottom; ++y)
            for (std::int32_t x = shape.Left; x < shape.Right; ++x)
                indices[std::size_t(y * IconSize + x)] = std::uint8_t(PaletteIndexOf(shape.Colour));
    return indices;
}();

}  // namespace icon_detail

// The palette index of pixel (x, y).
constexpr std::uint8_t IconIndex(std::int32_t x, std::int32_t y) {
    return icon_detail::IconIndices[std::size_t(y * IconSize + x)];
}

// Pixel (x, y) as 0x00RRGGBB; the icon is opaque everywhere.
constexpr std::uint32_t IconPixel(std::int32_t x, std::int32_t y) { return IconPalette[IconIndex(x, y)]; }

}  // namespace shell
