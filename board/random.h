// The one random generator of the process: a 32-bit linear congruential
// generator seeded once from the UTC time of day, so the first hole and the
// whole walk follow from the moment the program started.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace board {

struct UtcTimeOfDay {
    std::int32_t Hour = 0;         // 0..23
    std::int32_t Minute = 0;       // 0..59
    std::int32_t Second = 0;       // 0..59
    std::int32_t Millisecond = 0;  // 0..999
};

constexpr std::uint32_t RandomMultiplier = 134775813;

// RandomState = milliseconds since UTC midnight.
void SeedRandom(Board& board, const UtcTimeOfDay& now);
// Advances RandomState and returns it scaled into [0, 1).
double NextRandom(Board& board);
// 0 .. n-1: a draw times n, truncated.
std::int32_t RandomBelow(Board& board, std::int32_t n);
// Seeds, then draws HoleCol, then HoleRow.
void PlaceFirstHole(Board& board, const UtcTimeOfDay& now);

}  // namespace board
