// The grid's cells for real screen sizes, and the step rule at the grid's edges.
#include <gtest/gtest.h>

#include <climits>

#include "board/board.h"
#include "board_test_support.h"

namespace board_test {
namespace {

using board_test::PrintTo;

using board::Board;
using board::CellRect;
using board::GridCount;

struct ScreenCase {
    std::int32_t width, height;
    std::int32_t tileWidth, tileHeight;
    Rect lastCell;  // cell (7, 7)
};
void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class TileSizeForScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(TileSizeForScreen, CellsAreAnEighthOfTheScreenAndTheRemainderBelongsToNoCell) {
    const ScreenCase& c = GetParam();
    Board board;
    board::ComputeTileSize(board, c.width, c.height);
    EXPECT_EQ(board.TileWidth, c.tileWidth);
    EXPECT_EQ(board.TileHeight, c.tileHeight);
    EXPECT_EQ(CellRect(board, 7, 7), c.lastCell);

    // The cells tile [0, 8 W) x [0, 8 H) edge to edge, without gaps or overlaps.
    for (std::int32_t row = 0; row < GridCount; ++row)
        for (std::int32_t col = 0; col < GridCount; ++col) {
            const Rect cell = CellRect(board, col, row);
            EXPECT_EQ(cell,
                      (Rect{col * c.tileWidth, row * c.tileHeight, (col + 1) * c.tileWidth, (row + 1) * c.tileHeight}));
        }
}

INSTANTIATE_TEST_SUITE_P(Screens, TileSizeForScreen,
                         ::testing::Values(
                             // Covered exactly.
                             ScreenCase{1024, 768, 128, 96, {896, 672, 1024, 768}},
                             // Cells end at x = 1359: the columns 1360 .. 1365 belong to no cell.
                             ScreenCase{1366, 768, 170, 96, {1190, 672, 1360, 768}},
                             ScreenCase{1280, 1024, 160, 128, {1120, 896, 1280, 1024}},
                             // Below 8 pixels a cell has no size at all.
                             ScreenCase{7, 15, 0, 1, {0, 7, 0, 8}}, ScreenCase{0, 0, 0, 0, {0, 0, 0, 0}}));

TEST(HoleRect, FollowsTheHoleAsItIsNow) {
    Board board;
    board::ComputeTileSize(board, 1024, 768);
    EXPECT_EQ(board::HoleRect(board), (Rect{0, 0, 128, 96}));
    board.HoleCol = 7;
    board.HoleRow = 7;
    EXPECT_EQ(board::HoleRect(board), (Rect{896, 672, 1024, 768}));
    board.HoleCol = 2;
    EXPECT_EQ(board::HoleRect(board), (Rect{256, 672, 384, 768}));
}

// --- the step rule -------------------------------------------------------------

// Where one coordinate goes from each of 0..7: +1 wraps from 7 to 0, but -1
// from 0 goes to 1, not to 7.
constexpr std::int32_t AfterPlusOne[8] = {1, 2, 3, 4, 5, 6, 7, 0};
constexpr std::int32_t AfterMinusOne[8] = {1, 0, 1, 2, 3, 4, 5, 6};

struct DirectionCase {
    std::int32_t code;
    const std::int32_t* colAfter;  // nullptr: the column stays
    const std::int32_t* rowAfter;  // nullptr: the row stays
};
void PrintTo(const DirectionCase& c, std::ostream* os) { *os << "code" << c.code; }

class StepHoleFromEveryCell : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(StepHoleFromEveryCell, MovesOneCoordinateByTheEdgeTable) {
    const DirectionCase& c = GetParam();
    for (std::int32_t row = 0; row < GridCount; ++row)
        for (std::int32_t col = 0; col < GridCount; ++col) {
            Board board;
            board.HoleCol = col;
            board.HoleRow = row;
            board::StepHole(board, c.code);
            EXPECT_EQ(board.HoleCol, c.colAfter ? c.colAfter[col] : col) << "from (" << col << "," << row << ")";
            EXPECT_EQ(board.HoleRow, c.rowAfter ? c.rowAfter[row] : row) << "from (" << col << "," << row << ")";
        }
}

INSTANTIATE_TEST_SUITE_P(Directions, StepHoleFromEveryCell,
                         ::testing::Values(DirectionCase{0, AfterPlusOne, nullptr},   // right
                                           DirectionCase{1, AfterMinusOne, nullptr},  // left
                                           DirectionCase{2, nullptr, AfterPlusOne},   // down
                                           DirectionCase{3, nullptr, AfterMinusOne},  // up
                                           DirectionCase{-1, nullptr, nullptr}, DirectionCase{4, nullptr, nullptr},
                                           DirectionCase{8, nullptr, nullptr}, DirectionCase{INT_MIN, nullptr, nullptr},
                                           DirectionCase{INT_MAX, nullptr, nullptr}));

struct EdgeCase {
    std::int32_t col, row, code, colAfter, rowAfter;
};
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << "(" << c.col << "," << c.row << ")code" << c.code; }

class StepHoleAtTheEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(StepHoleAtTheEdges, LandsOnTheNamedCell) {
    const EdgeCase& c = GetParam();
    Board board;
    board.HoleCol = c.col;
    board.HoleRow = c.row;
    board::StepHole(board, c.code);
    EXPECT_EQ(board.HoleCol, c.colAfter);
    EXPECT_EQ(board.HoleRow, c.rowAfter);
}

INSTANTIATE_TEST_SUITE_P(Edges, StepHoleAtTheEdges,
                         ::testing::Values(EdgeCase{7, 4, 0, 0, 4},  // right from the last column wraps
                                           EdgeCase{0, 4, 1, 1, 4},  // left from the first column bounces
                                           EdgeCase{0, 4, 0, 1, 4},  // ... to where right goes
                                           EdgeCase{5, 0, 3, 5, 1},  // up from the top row bounces
                                           EdgeCase{5, 0, 2, 5, 1},  // ... to where down goes
                                           EdgeCase{5, 7, 2, 5, 0},  // down from the last row wraps
                                           EdgeCase{7, 7, 0, 0, 7}, EdgeCase{0, 0, 3, 0, 1}, EdgeCase{7, 0, 1, 6, 0},
                                           EdgeCase{0, 7, 3, 0, 6}));

}  // namespace
}  // namespace board_test
