// The screen's vertical resolution as the X11 backend reports it, from what
// the server tells: Xft.dpi in the resource database, else the screen's
// height in pixels and millimetres, else 96.
#pragma once

#include <cstdint>
#include <string_view>

namespace x11 {

// `resources` is the RESOURCE_MANAGER property's text, empty when the root
// window has none. Its first "Xft.dpi:" line with a value from 1 to under
// 10000 gives the resolution, rounded to a whole number.
std::int32_t DpiFromServer(std::string_view resources, std::int32_t heightInPixels, std::int32_t heightInMillimetres);

}  // namespace x11
