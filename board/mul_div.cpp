/*
 * Rounds on magnitudes and puts the sign back last: 5 / 2 becomes (5 + 1) / 2 = 3, and -5 / 2
 * becomes -3.
 */
#include "board/mul_div.h"

namespace board {

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0) return -1;
    const std::int64_t product = std::int64_t(a) * b;
    const std::int64_t half = (c < 0 ? -std::int64_t(c) : c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -std::int64_t(c) : c);
    // INT32_MIN is turned away too, its magnitude being one above INT32_MAX.
    if (magnitude > INT32_MAX) return -1;
    return std::int32_t(negative ? -magnitude : magnitude);
}

}  // namespace board
