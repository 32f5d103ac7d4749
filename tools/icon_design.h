// The program icon's design as shapes on a 32 x 32 grid, so that one design
// gives every size the desktops ask for and a scalable SVG. Drawn at 32 px it
// is the program's own 16-colour icon (shell/icon_picture.h) pixel for pixel;
// at other sizes each rectangle is placed on whole pixels, so no size shows a
// blurred edge. Header-only and free of libraries, because the Windows build
// runs it on the build machine.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

constexpr std::int32_t IconDesignGrid = 32;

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

// The pixel span [first, last) that the design span [from, to) covers on a
// picture of `size` pixels: the span's width rounded to whole pixels, at least
// one, placed around the span's centre and kept inside the picture. Placing by
// the centre keeps lines of equal width equally wide and cells of equal width
// equally wide at any size.
struct IconSpan {
    std::int32_t First, Last;
};
inline IconSpan SnapIconSpan(std::int32_t from, std::int32_t to, std::int32_t size) {
    const double scale = double(size) / IconDesignGrid;
    const std::int32_t width = std::max<std::int32_t>(1, std::int32_t(std::floor((to - from) * scale + 0.5)));
    const double centre = (from + to) / 2.0 * scale;
    const std::int32_t first =
        std::clamp<std::int32_t>(std::int32_t(std::floor(centre - width / 2.0 + 0.5)), 0, std::max(0, size - width));
    return {first, std::min(size, first + width)};
}

// The design drawn on a size x size picture: 0x00RRGGBB pixels, top row first.
inline std::vector<std::uint32_t> DrawIconDesign(std::int32_t size) {
    std::vector<std::uint32_t> pixels(std::size_t(size) * std::size_t(size), IconGridColour);
    for (const IconShape& shape : IconShapes) {
        const IconSpan xs = SnapIconSpan(shape.Left, shape.Right, size);
        const IconSpan ys = SnapIconSpan(shape.Top, shape.Bottom, size);
        for (std::int32_t y = ys.First; y < ys.Last; ++y)
            std::fill_n(pixels.begin() + std::ptrdiff_t(y) * size + xs.First, xs.Last - xs.First, shape.Colour);
    }
    return pixels;
}

// The design as a scalable SVG document, the same shapes in the same order.
inline std::string IconDesignSvg() {
    auto hex = [](std::uint32_t colour) {
        constexpr char Digits[] = "0123456789abcdef";
        std::string text = "#";
        for (int shift = 20; shift >= 0; shift -= 4) text += Digits[(colour >> shift) & 0xF];
        return text;
    };
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 32 32\""
        " shape-rendering=\"crispEdges\">\n";
    for (const IconShape& shape : IconShapes) {
        svg += "  <rect x=\"" + std::to_string(shape.Left) + "\" y=\"" + std::to_string(shape.Top) + "\" width=\"" +
               std::to_string(shape.Right - shape.Left) + "\" height=\"" + std::to_string(shape.Bottom - shape.Top) +
               "\" fill=\"" + hex(shape.Colour) + "\"/>\n";
    }
    svg += "</svg>\n";
    return svg;
}

}  // namespace tools
