// Taking the one picture of the screen, making it the first board shown by
// the main window, and laying the board out on it.
#pragma once

#include "shell/form.h"
#include "shell/platform.h"

namespace shell {

// Copies the screen into ScreenBitmap, hands it to Image1 as the board
// picture, places the first hole and lays out the first board on the picture.
void CaptureScreen(MainUnit& unit, Platform& platform);

}  // namespace shell
