// Taking the one picture of the screen, making it the board picture shown by
// the main window, and the board's drawing on that picture.
#pragma once

#include "shell/form.h"
#include "shell/platform.h"

namespace shell {

// Makes and paints the hole tile at the cell size, in the screen's resolution.
void PaintHoleBitmap(MainUnit& unit, Platform& platform);
// Copies the screen into ScreenBitmap, hands it to Image1 as the board
// picture, places the first hole and paints the first board on the picture.
void CaptureScreen(MainUnit& unit, Platform& platform);
// One step of the walk on the board picture.
void MoveHole(MainUnit& unit);

}  // namespace shell
