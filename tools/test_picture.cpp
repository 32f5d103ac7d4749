/*
 * Fills a picture with a colour gradient over a chessboard tint, then paints a different number on
 * each grid cell, so a cell's content can be recognised after it has moved. The numbers are built
 * from segment rectangles and go on last, over the gradient. The board's tile size has to be
 * computed beforehand; without a positive one only the background is painted.
 */
#include "tools/test_picture.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tools {
namespace {

// Seven-segment digits: bit 0 top, 1 top right, 2 bottom right, 3 bottom,
// 4 bottom left, 5 top left, 6 middle.
constexpr unsigned char DigitSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
constexpr board::Pixel DigitColor = 0xFFFFFF;
constexpr board::Pixel OutlineColor = 0x202020;

struct DigitBox {
    std::int32_t Left, Top, Width, Height, Stroke;
};

// Bit i of the mask selects entry i of the table, so the table's order must match the bit order
// given above. The upright bars run through the full thickness of the middle bar, which leaves no
// gap where they meet.
std::vector<board::Rect> Segments(const DigitBox& d, unsigned char mask) {
    const std::int32_t l = d.Left, t = d.Top, r = d.Left + d.Width, b = d.Top + d.Height, s = d.Stroke;
    const std::int32_t m = d.Top + (d.Height - s) / 2;
    const board::Rect all[7] = {
        {l, t, r, t + s},      // top
        {r - s, t, r, m + s},  // top right
        {r - s, m, r, b},      // bottom right
        {l, b - s, r, b},      // bottom
        {l, m, l + s, b},      // bottom left
        {l, t, l + s, m + s},  // top left
        {l, m, r, m + s},      // middle
    };
    std::vector<board::Rect> lit;
    for (int i = 0; i < 7; ++i)
        if ((mask >> i) & 1) lit.push_back(all[i]);
    return lit;
}

void PaintNumber(board::Raster& picture, const board::Rect& cell, std::int32_t number) {
    const std::string digits = std::to_string(number);
    // For the number 12 in a 256 x 192 cell: height 96, width min(48, 256 / 6) = 42, stroke 10,
    // gap 14 and total 98, so the first digit starts 79 pixels into the cell. The lower bounds
    // keep digits at least 3 x 5 in tiny cells.
    const std::int32_t height = std::max(5, cell.Height() / 2);
    const std::int32_t width = std::max(3, std::min(height / 2, cell.Width() / (3 * std::int32_t(digits.size()))));
    const std::int32_t stroke = std::max(1, height / 9);
    const std::int32_t gap = std::max(1, width / 3);
    const std::int32_t total = std::int32_t(digits.size()) * width + (std::int32_t(digits.size()) - 1) * gap;
    std::int32_t left = cell.Left + (cell.Width() - total) / 2;
    const std::int32_t top = cell.Top + (cell.Height() - height) / 2;
    for (char c : digits) {
        const auto lit = Segments({left, top, width, height, stroke}, DigitSegments[c - '0']);
        // All outlines go down before any fill; otherwise the 2-pixel border of one segment would
        // cut into a neighbour already painted.
        for (const auto& s : lit) picture.FillRect({s.Left - 2, s.Top - 2, s.Right + 2, s.Bottom + 2}, OutlineColor);
        for (const auto& s : lit) picture.FillRect(s, DigitColor);
        left += width + gap;
    }
}

}  // namespace

void PaintTestPicture(const board::Board& board, board::Raster& picture) {
    // Dividing by the last index makes the final column reach exactly 255; the minimum of 1 avoids
    // dividing by zero in a picture one pixel wide.
    const std::int32_t w = std::max(1, picture.Width() - 1);
    const std::int32_t h = std::max(1, picture.Height() - 1);
    const std::int32_t tileW = std::max(1, board.TileWidth);
    const std::int32_t tileH = std::max(1, board.TileHeight);
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        board::Pixel* row = picture.Row(y);
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            // Red grows to the right, green downwards; blue alternates like a chessboard.
            const board::Pixel red = board::Pixel(x * 255 / w);
            const board::Pixel green = board::Pixel(y * 255 / h);
            // Tiles whose column and row add up to an even number get the darker blue, so
            // neighbours sharing an edge differ.
            const board::Pixel blue = ((x / tileW + y / tileH) % 2 == 0) ? 0x40 : 0xC0;
            row[x] = red << 16 | green << 8 | blue;
        }
    }
    if (board.TileWidth <= 0 || board.TileHeight <= 0) return;
    for (std::int32_t row = 0; row < board::GridCount; ++row)
        for (std::int32_t col = 0; col < board::GridCount; ++col)
            PaintNumber(picture, board::CellRect(board, col, row), row * board::GridCount + col);
}

}  // namespace tools
