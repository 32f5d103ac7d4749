// The board drawn on one picture of the whole board, as a reference for the
// tests: the first board stamped and ruled with a pen, every step two block
// copies on that picture, and a picture composed from the arrangement's
// copies. Each function that draws appends the rectangles it changed, in the
// order it changed them, to `changes` when one is given.
#pragma once

#include <cstdint>
#include <vector>

#include "board/arrangement.h"
#include "board/board.h"

namespace board::reference {

using Changes = std::vector<Rect>;

// A pen on a raster: 1 pixel wide, solid, in the raster's pen colour.
class Pen {
public:
    explicit Pen(Raster& canvas) : canvas_(canvas) {}
    void MoveTo(std::int32_t x, std::int32_t y);
    // A line from the current position to (x, y), leaving out (x, y) itself,
    // which becomes the current position. Only horizontal and vertical lines
    // are drawn; a slanted one draws nothing but still moves the position.
    // Returns the pixels it drew, clipped to the raster.
    Rect LineTo(std::int32_t x, std::int32_t y);

private:
    Raster& canvas_;
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
};

// Copies the whole hole tile onto `target` of the picture.
void StampHole(const Board& board, Raster& picture, const Rect& target, Changes* changes = nullptr);
// Black lines along the top and left edge of every cell, across the whole picture.
void DrawGrid(const Board& board, Raster& picture, Changes* changes = nullptr);
// Stamps the tile on the first hole, then draws the grid, and arranges the
// board as the first board with the tile on the hole.
void PaintInitialBoard(Board& board, Raster& picture, Changes* changes = nullptr);
// The program's step (board::MoveHole) drawn on the picture by two block
// copies: the piece of the hole's next cell onto its old cell, then the tile.
StepCells MoveHole(Board& board, Raster& picture, Changes* changes = nullptr);

// Paints `area` of `target` from the first board and the tile by the copies
// board::CopiesFor gives, as a display paints the window.
void ComposeBoard(const Board& board, const Raster& firstBoard, Raster& target, const Rect& area);

}  // namespace board::reference
