// The generator: its seed from the UTC time of day, its draws, and the walks
// that known seeds must produce.
#include <gtest/gtest.h>

#include <vector>

#include "board/arrangement.h"
#include "board/random.h"
#include "board_test_support.h"

namespace board_test {
namespace {

using board_test::PrintTo;

using board::Board;
using board::UtcTimeOfDay;

// Drives the generator from a time of day, through single draws, to the path of the hole. All of
// it shares Board::RandomState: seeding overwrites that field, and a draw first advances it and
// then derives its value from the new state. The order and number of draws are therefore part of
// the expected results: placing the first hole seeds and uses two, and the directions start with
// the third.
struct SeedCase {
    UtcTimeOfDay time;
    std::uint32_t state;
};
void PrintTo(const SeedCase& c, std::ostream* os) {
    *os << c.time.Hour << ":" << c.time.Minute << ":" << c.time.Second << "." << c.time.Millisecond;
}

class SeedFromTime : public ::testing::TestWithParam<SeedCase> {};

TEST_P(SeedFromTime, StateIsMillisecondsSinceUtcMidnight) {
    Board board;
    // A default Board starts at state 0, which is also the right answer for midnight. The nonzero
    // start makes that row fail if seeding leaves or mixes in the old state.
    board.RandomState = 0xDEADBEEF;
    board::SeedRandom(board, GetParam().time);
    EXPECT_EQ(board.RandomState, GetParam().state);
}

// 12:34:56.789 is 43200000 + 2040000 + 56000 + 789 = 45296789. The last row is the largest seed a
// normal day gives, well inside 32 bits.
INSTANTIATE_TEST_SUITE_P(Times, SeedFromTime,
                         ::testing::Values(SeedCase{{0, 0, 0, 0}, 0u}, SeedCase{{0, 0, 1, 0}, 1000u},
                                           SeedCase{{0, 1, 0, 0}, 60000u}, SeedCase{{1, 0, 0, 0}, 3600000u},
                                           SeedCase{{12, 34, 56, 789}, 45296789u},
                                           SeedCase{{23, 59, 59, 999}, 86399999u}));

TEST(NextRandom, FromStateZeroTheStatesAreOneThenTheMultiplierPlusOne) {
    Board board;
    // The step is state * 134775813 + 1, and the draw is the new state divided by 2 to the 32.
    // Doubles hold these quotients exactly, so plain equality is right here.
    EXPECT_EQ(board::NextRandom(board), 0x1p-32);
    EXPECT_EQ(board.RandomState, 1u);
    EXPECT_EQ(board::NextRandom(board), 134775814.0 * 0x1p-32);
    EXPECT_EQ(board.RandomState, 134775814u);
}

TEST(NextRandom, WrapsModulo2To32) {
    Board board;
    board.RandomState = 0xFFFFFFFFu;
    board::NextRandom(board);
    // The expected value is worked out in 64 bits and then cut to 32. The old state acts as -1, so
    // the result is 1 - 134775813 modulo 2 to the 32, or 4160191484.
    EXPECT_EQ(board.RandomState, std::uint32_t(0xFFFFFFFFull * 134775813ull + 1ull));
}

TEST(PlaceFirstHole, SeedsThenTakesTwoDraws) {
    Board board;
    // With the default state 0, a missing seed step would go unnoticed, because midnight seeds 0
    // as well.
    board.RandomState = 0xDEADBEEF;
    board::PlaceFirstHole(board, {0, 0, 0, 0});
    EXPECT_EQ(board.RandomState, 134775814u) << "the states after the seed 0 are 1, then 134775814";
}

// The draws that follow a chosen state: the top bits of the new state.
struct DrawCase {
    std::uint32_t next;  // the state the draw produces
    std::int32_t below8, below4;
};
void PrintTo(const DrawCase& c, std::ostream* os) { *os << "next" << std::hex << c.next; }

class BoundedDraw : public ::testing::TestWithParam<DrawCase> {};

// The state is set back before each draw, since a draw moves it on. For next = 0xBFFFFFFF the top
// three bits are 101, so the draw below 8 is 5, and the top two are 10, so the draw below 4 is 2.
TEST_P(BoundedDraw, IsTheTopBitsOfTheNewStateAndNeverN) {
    const DrawCase& c = GetParam();
    Board board;
    board.RandomState = StateBefore(c.next);
    EXPECT_EQ(board::RandomBelow(board, 8), c.below8);
    EXPECT_EQ(board.RandomState, c.next);

    board.RandomState = StateBefore(c.next);
    EXPECT_EQ(board::RandomBelow(board, 4), c.below4);

    board.RandomState = StateBefore(c.next);
    const double draw = board::NextRandom(board);
    EXPECT_EQ(draw, double(c.next) / 4294967296.0);
    // The largest state gives 1 - 2^-32, which a double keeps below 1.0. A float would round it up
    // to 1.0 and let a bounded draw reach n.
    EXPECT_LT(draw, 1.0);
}

INSTANTIATE_TEST_SUITE_P(States, BoundedDraw,
                         ::testing::Values(DrawCase{0xFFFFFFFFu, 7, 3}, DrawCase{0xFFFFFFFEu, 7, 3},
                                           DrawCase{0xFFFFFF80u, 7, 3}, DrawCase{0xE0000000u, 7, 3},
                                           DrawCase{0xDFFFFFFFu, 6, 3}, DrawCase{0xC0000000u, 6, 3},
                                           DrawCase{0xBFFFFFFFu, 5, 2}, DrawCase{0x80000000u, 4, 2},
                                           DrawCase{0x7FFFFFFFu, 3, 1}, DrawCase{0x40000000u, 2, 1},
                                           DrawCase{0x3FFFFFFFu, 1, 0}, DrawCase{0x20000000u, 1, 0},
                                           DrawCase{0x1FFFFFFFu, 0, 0}, DrawCase{1u, 0, 0}, DrawCase{0u, 0, 0}));

TEST(BoundedDraw, AgreesWithTheShiftsOverALongRun) {
    Board board;
    board::SeedRandom(board, {12, 34, 56, 789});
    for (int i = 0; i < 200000; ++i) {
        const std::int32_t n = i % 2 == 0 ? 8 : 4;
        const std::int32_t drawn = board::RandomBelow(board, n);
        // Reads the state after the draw, because that is the state the result comes from. Eight
        // values need the top 3 bits (shift by 29), four need the top 2 (shift by 30).
        ASSERT_EQ(drawn, std::int32_t(board.RandomState >> (n == 8 ? 29 : 30))) << "draw " << i;
    }
}

// --- walks from known seeds -------------------------------------------------

struct Cell {
    std::int32_t col, row;
    bool operator==(const Cell&) const = default;
};

void PrintTo(const Cell& c, std::ostream* os) { *os << "(" << c.col << "," << c.row << ")"; }

// Codes and visits must have equal length, as one test counts its steps by codes and the other by
// visits.
struct WalkCase {
    const char* name;
    UtcTimeOfDay time;
    Cell firstHole;
    std::vector<std::int32_t> codes;
    std::vector<Cell> visits;
};

class WalkFromSeed : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkFromSeed, FirstHoleThenDirectionCodesAndVisits) {
    const WalkCase& c = GetParam();
    Board board;
    board::PlaceFirstHole(board, c.time);
    EXPECT_EQ((Cell{board.HoleCol, board.HoleRow}), c.firstHole);

    std::vector<std::int32_t> codes;
    std::vector<Cell> visits;
    for (std::size_t i = 0; i < c.codes.size(); ++i) {
        codes.push_back(board::RandomBelow(board, 4));
        board::StepHole(board, codes.back());
        visits.push_back({board.HoleCol, board.HoleRow});
    }
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(visits, c.visits);
}

// The program's step takes exactly one draw per step, so on the arrangement
// the same seed walks the same way.
TEST_P(WalkFromSeed, MoveHoleWalksTheSameCells) {
    const WalkCase& c = GetParam();
    Board board;
    // MoveHole draws its own direction, so only the cells can be compared. Sizing and arranging
    // must not consume a draw, or the direction codes would shift against the table.
    board::ComputeTileSize(board, 24, 16);
    board::PlaceFirstHole(board, c.time);
    board::ArrangeFirstBoard(board);
    std::vector<Cell> visits;
    for (std::size_t i = 0; i < c.visits.size(); ++i) {
        board::MoveHole(board);
        visits.push_back({board.HoleCol, board.HoleRow});
    }
    EXPECT_EQ(visits, c.visits);
}

// The rows show code 0 as right, 1 as left, 2 as down and 3 as up. From (3, 2) the codes 1, 0, 2,
// 1 lead to (2, 2), (3, 2), (3, 3) and (2, 3).
INSTANTIATE_TEST_SUITE_P(
    Seeds, WalkFromSeed,
    ::testing::Values(
        // States 1 and 134775814 put the hole at (0, 0); the first
        // step, up from row 0, lands on row 1.
        WalkCase{"Midnight", {0, 0, 0, 0}, {0, 0}, {3, 0, 1, 2}, {{0, 1}, {1, 1}, {0, 1}, {0, 2}}},
        WalkCase{"TwelveThirtyFour", {12, 34, 56, 789}, {3, 2}, {1, 0, 2, 1}, {{2, 2}, {3, 2}, {3, 3}, {2, 3}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace board_test
