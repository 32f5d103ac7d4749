#include "shell/capture.h"

#include "board/board_painting.h"
#include "board/hole_tile.h"

namespace shell {

void PaintHoleBitmap(MainUnit& unit, Platform& platform) {
    board::PaintHoleBitmap(unit.Board, platform.CreateImage(unit.Board.TileWidth, unit.Board.TileHeight),
                           platform.GetTextRenderer(), platform.GetScreenDpiY());
}

void CaptureScreen(MainUnit& unit, Platform& platform) {
    unit.ScreenBitmap = platform.CreateImage(platform.GetScreenSize().Width, platform.GetScreenSize().Height);
    platform.CaptureScreen(unit.ScreenBitmap);
    TImage& image = *unit.Jumbrel->Image1;
    image.AssignPicture(unit.ScreenBitmap);
    board::PlaceFirstHole(unit.Board, platform.GetUtcTimeOfDay());
    board::PaintInitialBoard(unit.Board, image.Canvas());
    unit.BoardComplete = true;
}

void MoveHole(MainUnit& unit) { board::MoveHole(unit.Board, unit.Jumbrel->Image1->Canvas()); }

}  // namespace shell
