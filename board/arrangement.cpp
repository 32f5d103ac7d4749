/*
 * Records which piece of the first board each cell shows and turns that record into block copies.
 * With the hole placed, ArrangeFirstBoard marks its cell, MoveHole then shifts one piece per step,
 * and CopiesFor reads the record to repaint an area. From ArrangeFirstBoard on, just the cell at
 * HoleCol and HoleRow holds ShowsTile and the others hold distinct pieces; moving the hole without
 * MoveHole would break this.
 */
#include "board/arrangement.h"

#include <algorithm>

#include "board/board.h"
#include "board/random.h"

namespace board {

namespace {

// Column 2 of row 1 is 1 * 8 + 2 = 10; CopiesFor undoes this with % and /.
std::int32_t CellIndex(std::int32_t col, std::int32_t row) { return row * GridCount + col; }

}  // namespace

Arrangement::Arrangement() {
    for (std::int32_t i = 0; i < CellCount; ++i) Shows[std::size_t(i)] = std::int8_t(i);
}

void ArrangeFirstBoard(Board& board) {
    board.Cells = Arrangement();
    board.Cells.Shows[std::size_t(CellIndex(board.HoleCol, board.HoleRow))] = ShowsTile;
}

StepCells MoveHole(Board& board) {
    // Taken before StepHole overwrites HoleCol and HoleRow.
    const Rect oldCell = HoleRect(board);
    const std::size_t oldIndex = std::size_t(CellIndex(board.HoleCol, board.HoleRow));
    StepHole(board, RandomBelow(board, 4));
    const Rect newCell = HoleRect(board);
    const std::size_t newIndex = std::size_t(CellIndex(board.HoleCol, board.HoleRow));
    // The piece must be saved before its entry becomes the tile: when the hole steps from cell 9
    // to 10, entry 9 takes what 10 showed, then 10 becomes -1.
    board.Cells.Shows[oldIndex] = board.Cells.Shows[newIndex];
    board.Cells.Shows[newIndex] = ShowsTile;
    return {oldCell, newCell};
}

std::vector<Rect> GridLines(const Board& board, std::int32_t width, std::int32_t height) {
    std::vector<Rect> lines;
    for (std::int32_t i = 0; i < GridCount; ++i) {
        lines.push_back(Intersect({board.TileWidth * i, 0, board.TileWidth * i + 1, height}, {0, 0, width, height}));
        lines.push_back(Intersect({0, board.TileHeight * i, width, board.TileHeight * i + 1}, {0, 0, width, height}));
    }
    std::erase_if(lines, [](const Rect& r) { return r.IsEmpty(); });
    return lines;
}

void CopiesFor(const Board& board, std::int32_t width, std::int32_t height, const Rect& area,
               std::vector<CellCopy>& copies) {
    const Rect picture{0, 0, width, height};
    const Rect wanted = Intersect(area, picture);
    if (wanted.IsEmpty()) return;
    const Rect cells = Intersect({0, 0, board.TileWidth * GridCount, board.TileHeight * GridCount}, picture);
    const Rect inCells = Intersect(wanted, cells);
    // A cell size of 0 leaves no cells, so the divisions below never meet a zero divisor.
    if (!inCells.IsEmpty()) {
        // Only the cells the area meets: an exposed corner costs one copy.
        const std::int32_t firstCol = inCells.Left / board.TileWidth;
        // Right is exclusive: with cells 240 wide, an area ending at 480 stops in column 479 / 240
        // = 1.
        const std::int32_t lastCol = (inCells.Right - 1) / board.TileWidth;
        const std::int32_t firstRow = inCells.Top / board.TileHeight;
        const std::int32_t lastRow = (inCells.Bottom - 1) / board.TileHeight;
        for (std::int32_t row = firstRow; row <= lastRow; ++row)
            for (std::int32_t col = firstCol; col <= lastCol; ++col) {
                const Rect cell = CellRect(board, col, row);
                const Rect target = Intersect(cell, inCells);
                const std::int8_t shows = board.Cells.Shows[std::size_t(CellIndex(col, row))];
                CellCopy copy{.Target = target, .FromTile = shows == ShowsTile};
                if (copy.FromTile) {
                    copy.SourceX = target.Left - cell.Left;
                    copy.SourceY = target.Top - cell.Top;
                } else {
                    const Rect source = CellRect(board, shows % GridCount, shows / GridCount);
                    // The offset inside the cell carries over: with cells 240 wide, piece 10
                    // starts at 480, so a target at 250 in the cell at 240 reads from 490.
                    copy.SourceX = source.Left + target.Left - cell.Left;
                    copy.SourceY = source.Top + target.Top - cell.Top;
                }
                copies.push_back(copy);
            }
    }
    // The strips beyond the last column and below the last row show the first board where they lie.
    const Rect rightStrip = Intersect(wanted, {cells.Right, 0, width, height});
    // Stops at cells.Right, leaving the corner to the right strip alone.
    const Rect bottomStrip = Intersect(wanted, {0, cells.Bottom, cells.Right, height});
    for (const Rect& strip : {rightStrip, bottomStrip})
        if (!strip.IsEmpty()) copies.push_back({.Target = strip, .SourceX = strip.Left, .SourceY = strip.Top});
}

}  // namespace board
