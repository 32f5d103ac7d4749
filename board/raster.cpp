/*
 * Draws on pixel rectangles in memory that a raster either allocates or wraps. CopyRect, FillRect,
 * Rectangle and TextOut clip to the raster's bounds first, work row by row, and return the part
 * they painted, so a caller can tell what changed. Right and Bottom are exclusive throughout.
 */
#include "board/raster.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace board {

Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    // Rectangles that do not meet would leave Right below Left or Bottom below Top, so they become
    // one plain empty value.
    return r.IsEmpty() ? Rect{} : r;
}

Rect Bounds(const Rect& a, const Rect& b) {
    // An empty rectangle adds nothing, and its coordinates must not stretch the result.
    if (a.IsEmpty()) return b;
    if (b.IsEmpty()) return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
}

bool Contains(const Rect& outer, const Rect& inner) {
    return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
           inner.Bottom <= outer.Bottom;
}

Raster::Raster(std::int32_t width, std::int32_t height, Pixel fill) {
    if (width <= 0 || height <= 0) return;
    const std::size_t count = std::size_t(width) * std::size_t(height);
    auto memory = std::shared_ptr<Pixel[]>(new Pixel[count]);
    std::fill_n(memory.get(), count, fill);
    width_ = width;
    height_ = height;
    stride_ = width;
    // Read before the move below empties `memory`.
    pixels_ = memory.get();
    storage_ = std::move(memory);
}

Raster Raster::Wrap(std::int32_t width, std::int32_t height, Pixel* pixels, std::int32_t stride,
                    std::shared_ptr<void> keeper) {
    Raster r;
    if (width <= 0 || height <= 0 || pixels == nullptr || stride < width) return r;
    r.width_ = width;
    r.height_ = height;
    r.stride_ = stride;
    r.pixels_ = pixels;
    r.storage_ = std::move(keeper);
    return r;
}

void Raster::AssignPixels(const Raster& other) {
    if (other.width_ != width_ || other.height_ != height_) return;
    // Row by row, because the stride of a wrapped raster may exceed its width.
    for (std::int32_t y = 0; y < height_; ++y) std::memcpy(Row(y), other.Row(y), std::size_t(width_) * sizeof(Pixel));
}

Rect Raster::CopyRect(const Rect& dest, const Raster& source, const Rect& sourceRect) {
    if (dest.Width() != sourceRect.Width() || dest.Height() != sourceRect.Height()) return {};
    // Clip once: the destination to this raster, the source to its raster,
    // and keep the part where both agree.
    const std::int32_t dx = sourceRect.Left - dest.Left;
    const std::int32_t dy = sourceRect.Top - dest.Top;
    const Rect s = Intersect(sourceRect, source.Bounds());
    // The clipped source is shifted back into this raster's coordinates before the two meet:
    // columns 5..15 of a source 12 wide, sent to 0..10, clip to 5..12 and shift by 5 to 0..7, so 7
    // columns are copied.
    const Rect d = Intersect(Intersect(dest, Bounds()), Rect{s.Left - dx, s.Top - dy, s.Right - dx, s.Bottom - dy});
    if (d.IsEmpty()) return {};
    const std::size_t bytes = std::size_t(d.Width()) * sizeof(Pixel);
    // Blocks of one raster may overlap; copy rows in the order that reads each before it is overwritten.
    const bool upward = &source == this && dy < 0;
    for (std::int32_t i = 0; i < d.Height(); ++i) {
        // Moving a block of one raster from row 3 down to row 5 gives dy = -2; starting at the
        // bottom reads row 5 before row 3 is written over it.
        const std::int32_t y = upward ? d.Bottom - 1 - i : d.Top + i;
        // With dy = 0 a row may overlap itself, which memcpy does not allow.
        std::memmove(Row(y) + d.Left, source.Row(y + dy) + d.Left + dx, bytes);
    }
    return d;
}

Rect Raster::FillRect(const Rect& r, Pixel color) {
    const Rect d = Intersect(r, Bounds());
    for (std::int32_t y = d.Top; y < d.Bottom; ++y) std::fill(Row(y) + d.Left, Row(y) + d.Right, color);
    return d;
}

Rect Raster::Rectangle(const Rect& r) {
    if (r.IsEmpty()) return {};
    const Rect d = Intersect(r, Bounds());
    for (std::int32_t y = d.Top; y < d.Bottom; ++y) {
        Pixel* row = Row(y);
        // Edges are tested against r, not the clipped d, so a frame cut off by the raster's border
        // gets no false edge there.
        const bool edgeRow = y == r.Top || y == r.Bottom - 1;
        for (std::int32_t x = d.Left; x < d.Right; ++x)
            row[x] = edgeRow || x == r.Left || x == r.Right - 1 ? PenColor : BrushColor;
    }
    return d;
}

Rect Raster::TextOut(std::int32_t x, std::int32_t y, const TextMask& text, Pixel color) {
    const Rect d = Intersect({x, y, x + text.Width, y + text.Height}, Bounds());
    for (std::int32_t py = d.Top; py < d.Bottom; ++py) {
        Pixel* row = Row(py);
        // Pixels without ink are painted too, which makes the text opaque. The mask index stays in
        // range because d lies within the text's own rectangle.
        for (std::int32_t px = d.Left; px < d.Right; ++px) row[px] = text.InkAt(px - x, py - y) ? color : BrushColor;
    }
    return d;
}

}  // namespace board
