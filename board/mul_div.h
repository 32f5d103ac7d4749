// Scaling a length from one density to another, rounded as the system's
// MulDiv rounds: the form's font and bounds, the tile's font and text places.
#pragma once

#include <cstdint>

namespace board {

// a * b / c rounded to the nearest integer, halves away from zero, through a
// 64-bit product; -1 when c is 0 or the result does not fit in 32 bits.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

}  // namespace board
