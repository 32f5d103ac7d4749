// The board: all its state for one run of the program (the cells' size, the
// hole's place, the generator, the tile and the arrangement), and the grid
// the picture is cut into, with the hole's step on it.
#pragma once

#include <cstdint>

#include "board/arrangement.h"
#include "board/raster.h"

namespace board {

constexpr std::int32_t GridCount = 8;  // cells per row and per column

// Direction codes of one step of the hole.
enum Direction : std::int32_t { StepRight = 0, StepLeft = 1, StepDown = 2, StepUp = 3 };

// All state of the board for one run of the program. Everything starts at 0
// and is set once, in the order the program sets up the board.
struct Board {
    std::int32_t TileWidth = 0;   // width of one cell in pixels
    std::int32_t TileHeight = 0;  // height of one cell in pixels
    std::int32_t HoleCol = 0;     // 0..7 from the left
    std::int32_t HoleRow = 0;     // 0..7 from the top
    std::uint32_t RandomState = 0;
    Raster HoleBitmap;  // the hole tile, TileWidth x TileHeight
    Arrangement Cells;  // what each cell shows, once the first board is laid out
};

void ComputeTileSize(Board& board, std::int32_t screenWidth, std::int32_t screenHeight);

// Cell (col, row) as a pixel rectangle.
Rect CellRect(const Board& board, std::int32_t col, std::int32_t row);
Rect HoleRect(const Board& board);

// Moves the hole one cell. Right from the last column wraps to column 0, but
// left from column 0 goes to column 1 (likewise down and up): the hole never
// leaves the grid and always changes its cell. Other codes change nothing.
void StepHole(Board& board, std::int32_t direction);

}  // namespace board
