#include "board/reference/drawing.h"

namespace board::reference {

namespace {

void Note(Changes* changes, const Rect& changed) {
    if (changes != nullptr && !changed.IsEmpty()) changes->push_back(changed);
}

}  // namespace

void Pen::MoveTo(std::int32_t x, std::int32_t y) {
    x_ = x;
    y_ = y;
}

Rect Pen::LineTo(std::int32_t x, std::int32_t y) {
    Rect line;
    if (y == y_ && x != x_) line = x > x_ ? Rect{x_, y, x, y + 1} : Rect{x + 1, y, x_ + 1, y + 1};
    else if (x == x_ && y != y_) line = y > y_ ? Rect{x, y_, x + 1, y} : Rect{x, y + 1, x + 1, y_ + 1};
    x_ = x;
    y_ = y;
    return canvas_.FillRect(line, canvas_.PenColor);
}

void StampHole(const Board& board, Raster& picture, const Rect& target, Changes* changes) {
    Note(changes, picture.CopyRect(target, board.HoleBitmap, board.HoleBitmap.Bounds()));
}

void DrawGrid(const Board& board, Raster& picture, Changes* changes) {
    Pen pen(picture);
    for (std::int32_t i = 0; i < GridCount; ++i) {
        pen.MoveTo(board.TileWidth * i, 0);
        Note(changes, pen.LineTo(board.TileWidth * i, picture.Height()));
        pen.MoveTo(0, board.TileHeight * i);
        Note(changes, pen.LineTo(picture.Width(), board.TileHeight * i));
    }
}

void PaintInitialBoard(Board& board, Raster& picture, Changes* changes) {
    StampHole(board, picture, HoleRect(board), changes);
    DrawGrid(board, picture, changes);
    ArrangeFirstBoard(board);
}

StepCells MoveHole(Board& board, Raster& picture, Changes* changes) {
    const StepCells step = board::MoveHole(board);
    Note(changes, picture.CopyRect(step.Old, picture, step.New));
    StampHole(board, picture, step.New, changes);
    return step;
}

void ComposeBoard(const Board& board, const Raster& firstBoard, Raster& target, const Rect& area) {
    std::vector<CellCopy> copies;
    CopiesFor(board, firstBoard.Width(), firstBoard.Height(), area, copies);
    for (const CellCopy& copy : copies) {
        const Raster& source = copy.FromTile ? board.HoleBitmap : firstBoard;
        target.CopyRect(
            copy.Target, source,
            {copy.SourceX, copy.SourceY, copy.SourceX + copy.Target.Width(), copy.SourceY + copy.Target.Height()});
    }
}

}  // namespace board::reference
