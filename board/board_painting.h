// Drawing the board on the board picture: the first board once at start,
// then one step of the walk on every tick.
#pragma once

#include "board/geometry.h"
#include "board/random.h"

namespace board {

// Copies the whole hole tile onto `target` of the picture.
void StampHole(Board& board, Raster& picture, const Rect& target);
// Black lines along the top and left edge of every cell, across the whole picture.
void DrawGrid(const Board& board, Raster& picture);
// Stamps the tile on the first hole, then draws the grid, and arranges the
// board as the first board with the tile on the hole.
void PaintInitialBoard(Board& board, Raster& picture);
// One step of the walk on the arrangement: the piece in the hole's next cell
// slides into its old cell and the tile covers the next cell. Returns the two
// cells whose picture changed.
StepCells MoveHole(Board& board);
// The same step drawn on a picture of the whole board by two block copies.
StepCells MoveHole(Board& board, Raster& picture);

}  // namespace board
