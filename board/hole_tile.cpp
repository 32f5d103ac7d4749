#include "board/hole_tile.h"

#include <cstdint>

namespace board {

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0) return -1;
    const std::int64_t product = std::int64_t(a) * b;
    const std::int64_t half = (c < 0 ? -std::int64_t(c) : c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -std::int64_t(c) : c);
    if (magnitude > INT32_MAX) return -1;
    return std::int32_t(negative ? -magnitude : magnitude);
}

std::int32_t TileFontHeight(std::int32_t dpiY) { return -MulDiv(DesignPointSize, dpiY, PointsPerInch); }

void PaintHoleBitmap(Board& board, Raster blankTile, TextRenderer& font, std::int32_t dpiY) {
    board.HoleBitmap = std::move(blankTile);
    Raster& tile = board.HoleBitmap;
    tile.BrushColor = clRed;
    tile.Rectangle({0, 0, board.TileWidth, board.TileHeight});
    FontSpec face{.Height = TileFontHeight(dpiY), .Weight = FontWeightBold};
    tile.TextOut(2, 2, font.Render(HoleText1, face), clNavy);
    face.Weight = FontWeightNormal;
    tile.TextOut(2, 17, font.Render(HoleText2, face), clNavy);
    tile.TextOut(2, 32, font.Render(HoleText3, face), clNavy);
}

}  // namespace board
