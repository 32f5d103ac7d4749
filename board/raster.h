// The in-memory picture the board and the Linux backends draw on: 32-bit
// 0x00RRGGBB pixels, top-down, with the few drawing operations they need.
// Every operation that changes pixels returns the rectangle it changed,
// clipped to the raster (empty when it changed nothing).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "board/font_design.h"

namespace board {

using Pixel = std::uint32_t;  // 0x00RRGGBB

constexpr Pixel clBlack = 0x000000;
constexpr Pixel clWhite = 0xFFFFFF;
constexpr Pixel clRed = 0xFF0000;
constexpr Pixel clNavy = 0x000080;

// A pixel rectangle; Right and Bottom are exclusive.
struct Rect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    std::int32_t Width() const { return Right - Left; }
    std::int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const Rect&) const = default;
};

// The overlap of two rectangles; empty (all zero) when they do not meet.
Rect Intersect(const Rect& a, const Rect& b);
// The smallest rectangle holding both; an empty one adds nothing.
Rect Bounds(const Rect& a, const Rect& b);
bool Contains(const Rect& outer, const Rect& inner);

// What a font hands back for one line of text: the text's cell, its advance
// width by the font's cell height, with the pixels of the glyphs set.
struct TextMask {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::unique_ptr<std::uint8_t[]> Ink;  // Width * Height, row by row; non-zero = glyph

    bool InkAt(std::int32_t x, std::int32_t y) const {
        return Ink[std::size_t(y) * std::size_t(Width) + std::size_t(x)] != 0;
    }
};

// The font of the tile's text, as the canvas's font would describe it.
struct FontSpec {
    std::string_view Name = DefaultFontName;
    std::int32_t Height = DesignFontHeight;  // negative: character height in pixels, without internal leading
    std::int32_t Weight = 400;               // 400 regular, 700 bold
};

class TextRenderer {
public:
    virtual ~TextRenderer() = default;
    virtual TextMask Render(std::string_view text, const FontSpec& font) = 0;
};

class Raster {
public:
    Raster() = default;
    // A raster of its own memory, filled with `fill`. Sizes below 1 give an empty raster.
    Raster(std::int32_t width, std::int32_t height, Pixel fill = clWhite);
    // A raster over memory owned elsewhere (a DIB section, a shared segment);
    // `keeper` holds that memory alive for as long as the raster lives.
    static Raster Wrap(std::int32_t width, std::int32_t height, Pixel* pixels, std::int32_t stride,
                       std::shared_ptr<void> keeper);

    Raster(Raster&&) noexcept = default;
    Raster& operator=(Raster&&) noexcept = default;
    Raster(const Raster&) = delete;
    Raster& operator=(const Raster&) = delete;

    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::int32_t Stride() const { return stride_; }  // pixels from one row to the next
    Rect Bounds() const { return {0, 0, width_, height_}; }
    bool IsEmpty() const { return width_ <= 0 || height_ <= 0; }

    Pixel* Row(std::int32_t y) { return pixels_ + std::ptrdiff_t(y) * stride_; }
    const Pixel* Row(std::int32_t y) const { return pixels_ + std::ptrdiff_t(y) * stride_; }
    Pixel At(std::int32_t x, std::int32_t y) const { return Row(y)[x]; }

    // Copies every pixel of `other` (same size) into this raster.
    void AssignPixels(const Raster& other);

    // Block copy between two rectangles of the same size, from this raster or
    // another; exact, pixel for pixel, clipped to both rasters. Blocks of
    // different sizes copy nothing (nothing in this system scales).
    Rect CopyRect(const Rect& dest, const Raster& source, const Rect& sourceRect);

    // The framed rectangle: the pen colour on the outermost ring, the brush
    // colour inside.
    Pixel PenColor = clBlack;
    Pixel BrushColor = clWhite;
    Rect Rectangle(const Rect& r);

    // Text with its cell's top-left at (x, y): the cell filled opaque in the
    // brush colour, the glyphs in `color`.
    Rect TextOut(std::int32_t x, std::int32_t y, const TextMask& text, Pixel color);

    Rect FillRect(const Rect& r, Pixel color);

private:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t stride_ = 0;
    Pixel* pixels_ = nullptr;
    std::shared_ptr<void> storage_;
};

}  // namespace board
