// The font every new canvas of the system has, as it was designed: 8 points
// at 96 pixels per inch, which is a character height of 11 pixels in a cell
// of 13. The stored form description, the tile's font and the renderers all
// start from these numbers.
#pragma once

#include <cstdint>
#include <string_view>

namespace board {

constexpr std::string_view DefaultFontName = "MS Sans Serif";
constexpr std::int32_t DesignPointSize = 8;
constexpr std::int32_t PointsPerInch = 72;
constexpr std::int32_t DefaultDpi = 96;         // pixels per inch where nothing says otherwise
constexpr std::int32_t DesignFontHeight = -11;  // negative: character height in pixels at DefaultDpi
constexpr std::int32_t DesignCellHeight = 13;   // pixels from one line of text to the next at DefaultDpi

}  // namespace board
