// What a Linux backend tells the program about the process and the clock,
// whatever the display.
#pragma once

#include <string>

#include "board/random.h"

namespace linux_desktop {

// The executable's file name without its extension.
std::string ApplicationTitle();
// The UTC time of day, from the real-time clock.
board::UtcTimeOfDay UtcTimeOfDay();

}  // namespace linux_desktop
