#include "board/board.h"

#include <cstdlib>

namespace board {

void ComputeTileSize(Board& board, std::int32_t screenWidth, std::int32_t screenHeight) {
    board.TileWidth = screenWidth / GridCount;
    board.TileHeight = screenHeight / GridCount;
}

Rect CellRect(const Board& board, std::int32_t col, std::int32_t row) {
    const std::int32_t left = board.TileWidth * col;
    const std::int32_t top = board.TileHeight * row;
    return {left, top, left + board.TileWidth, top + board.TileHeight};
}

Rect HoleRect(const Board& board) { return CellRect(board, board.HoleCol, board.HoleRow); }

void StepHole(Board& board, std::int32_t direction) {
    // C++'s % truncates and keeps the dividend's sign, so -1 % 8 is -1 and
    // its absolute value 1: from the first column a step left lands on column 1.
    switch (direction) {
        case StepRight: board.HoleCol = std::abs((board.HoleCol + 1) % GridCount); break;
        case StepLeft: board.HoleCol = std::abs((board.HoleCol - 1) % GridCount); break;
        case StepDown: board.HoleRow = std::abs((board.HoleRow + 1) % GridCount); break;
        case StepUp: board.HoleRow = std::abs((board.HoleRow - 1) % GridCount); break;
        default: break;
    }
}

}  // namespace board
