// The sizes the program icon's design is drawn at for each platform.
#pragma once

#include <array>
#include <cstdint>

namespace tools {

// The Linux desktops' icon theme: from menus and panels up to the app grids
// that draw icons at 96 px and more.
constexpr std::array<std::int32_t, 7> IconThemeSizes = {16, 24, 32, 48, 64, 128, 256};

// The Windows icon file the shell shows the executable with: small icons,
// the standard one, large icons and the largest view.
constexpr std::array<std::int32_t, 4> WindowsIconSizes = {16, 32, 48, 256};

}  // namespace tools
