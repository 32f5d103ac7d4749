/*
 * Draws the first board and then walks the hole over it, keeping picture and arrangement in step.
 * PaintInitialBoard needs the tile size, the painted tile and the first hole in place. After that,
 * each MoveHole updates the arrangement, and the overload with a picture repeats the same change
 * in pixels.
 */
#include "board/board_painting.h"

namespace board {

void StampHole(Board& board, Raster& picture, const Rect& target) {
    // The tile is never clipped, so its clip box is always the whole tile.
    picture.CopyRect(target, board.HoleBitmap, board.HoleBitmap.Bounds());
}

void DrawGrid(const Board& board, Raster& picture) {
    for (std::int32_t i = 0; i < GridCount; ++i) {
        picture.MoveTo(board.TileWidth * i, 0);
        // LineTo leaves out its end point, so aiming at Height() still fills the last row.
        picture.LineTo(board.TileWidth * i, picture.Height());
        picture.MoveTo(0, board.TileHeight * i);
        picture.LineTo(picture.Width(), board.TileHeight * i);
    }
}

void PaintInitialBoard(Board& board, Raster& picture) {
    StampHole(board, picture, HoleRect(board));
    DrawGrid(board, picture);
    ArrangeFirstBoard(board);
}

StepCells MoveHole(Board& board) {
    const Rect oldCell = HoleRect(board);
    const std::size_t oldIndex = std::size_t(board.HoleRow * GridCount + board.HoleCol);
    StepHole(board, RandomBelow(board, 4));
    const Rect newCell = HoleRect(board);
    const std::size_t newIndex = std::size_t(board.HoleRow * GridCount + board.HoleCol);
    // The piece must be read from the new cell before the next line marks that cell as the tile,
    // or its number would be lost.
    board.Cells.Shows[oldIndex] = board.Cells.Shows[newIndex];
    board.Cells.Shows[newIndex] = ShowsTile;
    return {oldCell, newCell};
}

StepCells MoveHole(Board& board, Raster& picture) {
    const StepCells step = MoveHole(board);
    // The piece is copied out first, since stamping the tile overwrites it.
    picture.CopyRect(step.Old, picture, step.New);
    StampHole(board, picture, step.New);
    return step;
}

}  // namespace board
