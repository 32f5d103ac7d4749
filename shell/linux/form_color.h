// Where a form shows no picture it has the light grey of a form's face.
#pragma once

#include "board/raster.h"

namespace linux_desktop {

inline constexpr board::Pixel FormColor = 0xF0F0F0;

}  // namespace linux_desktop
