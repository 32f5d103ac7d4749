#include "board/random.h"

namespace board {

void SeedRandom(Board& board, const UtcTimeOfDay& now) {
    board.RandomState = std::uint32_t(((now.Hour * 60 + now.Minute) * 60 + now.Second) * 1000 + now.Millisecond);
}

double NextRandom(Board& board) {
    board.RandomState = board.RandomState * RandomMultiplier + 1;  // wraps modulo 2^32
    return double(board.RandomState) * 0x1p-32;
}

std::int32_t RandomBelow(Board& board, std::int32_t n) {
    // Exact: the draw is a 32-bit integer over 2^32, and n is small.
    return std::int32_t(NextRandom(board) * double(n));
}

void PlaceFirstHole(Board& board, const UtcTimeOfDay& now) {
    SeedRandom(board, now);
    board.HoleCol = RandomBelow(board, GridCount);
    board.HoleRow = RandomBelow(board, GridCount);
}

}  // namespace board
