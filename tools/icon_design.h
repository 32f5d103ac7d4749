// The program icon's design (its shapes in shell/icon_picture.h) drawn at
// every size the desktops ask for and as a scalable SVG. At 32 px it is the
// program's own 16-colour icon pixel for pixel; at other sizes each rectangle
// is placed on whole pixels, so no size shows a blurred edge. Header-only and
// free of libraries, because the Windows build runs it on the build machine.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "shell/icon_picture.h"

namespace tools {

constexpr std::int32_t IconDesignGrid = shell::IconSize;
using shell::IconGridColour;
using shell::IconShape;
using shell::IconShapes;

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
