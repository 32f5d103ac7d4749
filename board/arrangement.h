// The board as a sliding-tile puzzle. Every copy of a step moves one whole
// cell and the tile covers one whole cell, so once the first board is drawn
// (the captured screen with its grid lines, before the tile) every cell
// shows either the tile or one unchanged cell of that first board. The
// arrangement says which, and with the first board and the tile it says
// everything the screen shows.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "board/raster.h"

namespace board {

struct Board;

constexpr std::int32_t CellCount = 64;  // GridCount * GridCount
constexpr std::int8_t ShowsTile = -1;

// For each cell (row * GridCount + col): the cell of the first board it
// shows, or ShowsTile.
struct Arrangement {
    Arrangement();  // every cell shows its own cell: no tile yet
    std::array<std::int8_t, CellCount> Shows;
};

// The two cells one step of the walk changed: the hole's old cell, which now
// shows what the new one showed, and the new one, which now shows the tile.
struct StepCells {
    Rect Old;
    Rect New;
};

// One copy that paints part of the window: `Target` from the first board at
// (SourceX, SourceY), or from the tile at (SourceX, SourceY) of the tile.
struct CellCopy {
    Rect Target;
    bool FromTile = false;
    std::int32_t SourceX = 0;
    std::int32_t SourceY = 0;
    bool operator==(const CellCopy&) const = default;
};

// Every cell shows its own cell of the first board, but the hole, which shows the tile.
void ArrangeFirstBoard(Board& board);

// One step of the walk on the arrangement: the hole moves in a random
// direction, the piece in its next cell slides into its old cell and the tile
// covers the next cell. Returns the two cells whose picture changed.
StepCells MoveHole(Board& board);

// The grid lines of a picture of this size, as 1-pixel rectangles: along the
// left edge of every column and the top edge of every row, across the whole
// picture, strips included, in the order they are drawn.
std::vector<Rect> GridLines(const Board& board, std::int32_t width, std::int32_t height);

// Appends to `copies` what paints `area` of a board of this size: each cell
// meeting it from what it shows, and the strips that belong to no cell from
// the first board where they lie. The copies never overlap.
void CopiesFor(const Board& board, std::int32_t width, std::int32_t height, const Rect& area,
               std::vector<CellCopy>& copies);

}  // namespace board
