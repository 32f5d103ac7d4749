#include "shell/capture.h"

#include "board/arrangement.h"
#include "board/board.h"
#include "board/random.h"

namespace shell {

namespace {

// The tile on the first hole, then the grid lines across the whole picture.
// The lines go onto the first board itself: every cell of it keeps the lines
// along its top and left edge wherever it is shown later.
void LayOutFirstBoard(MainUnit& unit) {
    TImage& image = *unit.Jumbrel->Image1;
    image.SetTile(unit.Board.HoleBitmap);
    board::ArrangeFirstBoard(unit.Board);
    image.Changed(board::HoleRect(unit.Board));
    image.DrawLines(board::GridLines(unit.Board, image.PictureWidth(), image.PictureHeight()));
}

}  // namespace

void CaptureScreen(MainUnit& unit, Platform& platform) {
    unit.ScreenBitmap = platform.CreatePicture(platform.GetScreenSize().Width, platform.GetScreenSize().Height);
    platform.CaptureScreen(*unit.ScreenBitmap);
    unit.Jumbrel->Image1->AssignPicture(*unit.ScreenBitmap);
    board::PlaceFirstHole(unit.Board, platform.GetUtcTimeOfDay());
    LayOutFirstBoard(unit);
    unit.BoardComplete = true;
}

}  // namespace shell
