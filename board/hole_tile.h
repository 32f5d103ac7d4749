// The picture of the hole: a cell-sized red tile with a black frame and three
// lines of navy text, painted once before the desktop is captured.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "board/board.h"
#include "board/font_design.h"

namespace board {

constexpr std::string_view HoleText1 = "Ubrik";        // bold
constexpr std::string_view HoleText2 = "Kelmoa";       // regular
constexpr std::string_view HoleText3 = "Frandelwise";  // regular
constexpr std::int32_t FontWeightNormal = 400;
constexpr std::int32_t FontWeightBold = 700;

// The tile font's height for a screen of `dpiY` pixels per inch: -11 at 96, -13 at 120.
std::int32_t TileFontHeight(std::int32_t dpiY);

// Where a line of the tile's text begins: the top-left corner of its cell.
struct TextPlace {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool operator==(const TextPlace&) const = default;
};
// The three lines stand at (2, 2), (2, 17) and (2, 32) at 96 dpi. Their font
// grows with the density, so their places grow with it too, scaled by
// dpiY / 96 and rounded as MulDiv rounds: one line's opaque cell never covers
// the one above.
std::array<TextPlace, 3> HoleTextPlaces(std::int32_t dpiY);

// Paints `blankTile`, a white image of the cell size made by the caller, as
// the hole tile and keeps it as board.HoleBitmap.
void PaintHoleBitmap(Board& board, Raster blankTile, TextRenderer& font, std::int32_t dpiY);

}  // namespace board
