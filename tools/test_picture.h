// A picture a person can find their way around in: colour gradients with a
// big number in every cell of the grid, so moved pieces are easy to follow.
#pragma once

#include "board/board.h"

namespace tools {

// Paints `picture` as the desktop the board starts from; the numbers count
// the cells of `board`'s grid row by row, from 0 at the top-left.
void PaintTestPicture(const board::Board& board, board::Raster& picture);

}  // namespace tools
