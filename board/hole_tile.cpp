/*
 * Builds the hole tile in a raster the caller hands over: frame and red ground first, then three
 * lines of text, with font height and places both scaled through MulDiv.
 */
#include "board/hole_tile.h"

#include <cstddef>
#include <cstdint>

#include "board/mul_div.h"

namespace board {

// At 96 dpi, 8 * 96 / 72 is 10.67, rounded to 11 and negated.
std::int32_t TileFontHeight(std::int32_t dpiY) { return -MulDiv(DesignPointSize, dpiY, PointsPerInch); }

std::array<TextPlace, 3> HoleTextPlaces(std::int32_t dpiY) {
    constexpr TextPlace AtDefaultDpi[] = {{2, 2}, {2, 17}, {2, 32}};
    std::array<TextPlace, 3> places;
    for (std::size_t i = 0; i < places.size(); ++i)
        places[i] = {MulDiv(AtDefaultDpi[i].X, dpiY, DefaultDpi), MulDiv(AtDefaultDpi[i].Y, dpiY, DefaultDpi)};
    return places;
}

void PaintHoleBitmap(Board& board, Raster blankTile, TextRenderer& font, std::int32_t dpiY) {
    board.HoleBitmap = std::move(blankTile);
    Raster& tile = board.HoleBitmap;
    // The brush has to stay red for the text too, since TextOut fills the ground around the ink
    // with BrushColor.
    tile.BrushColor = clRed;
    tile.Rectangle({0, 0, board.TileWidth, board.TileHeight});
    const std::array<TextPlace, 3> at = HoleTextPlaces(dpiY);
    FontSpec face{.Height = TileFontHeight(dpiY), .Weight = FontWeightBold};
    tile.TextOut(at[0].X, at[0].Y, font.Render(HoleText1, face), clNavy);
    face.Weight = FontWeightNormal;
    tile.TextOut(at[1].X, at[1].Y, font.Render(HoleText2, face), clNavy);
    tile.TextOut(at[2].X, at[2].Y, font.Render(HoleText3, face), clNavy);
}

}  // namespace board
