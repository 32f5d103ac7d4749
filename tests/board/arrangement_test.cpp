// The board as an arrangement of cells: drawn from the first board and the
// tile, it must show exactly what the two block copies of every step draw on
// a picture of the whole board, strips and grid lines included.
#include <gtest/gtest.h>

#include <vector>

#include "board/arrangement.h"
#include "board/hole_tile.h"
#include "board/random.h"
#include "board/reference/drawing.h"
#include "board_test_support.h"

namespace board_test {
namespace {

using board_test::PrintTo;

using board::Board;
using board::CellCopy;

// A desktop in which every pixel differs from its neighbours and no pixel is
// black or one of the tile's colours, so a misplaced copy always shows.
Raster Desktop(std::int32_t width, std::int32_t height) {
    Raster desktop(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            desktop.Row(y)[x] = 0x101010u + ((std::uint32_t(x) * 7919u) ^ (std::uint32_t(y) * 104729u)) % 0xD00000u;
    return desktop;
}

Board BoardFor(std::int32_t width, std::int32_t height, std::uint32_t seed) {
    Board board;
    board::ComputeTileSize(board, width, height);
    FakeFont font;
    board::PaintHoleBitmap(board, Raster(board.TileWidth, board.TileHeight), font, 96);
    board.RandomState = seed;
    board.HoleCol = board::RandomBelow(board, 8);
    board.HoleRow = board::RandomBelow(board, 8);
    return board;
}

// Whole pictures compared, naming the first pixel that differs.
::testing::AssertionResult SamePixels(const Raster& expected, const Raster& actual) {
    for (std::int32_t y = 0; y < expected.Height(); ++y)
        for (std::int32_t x = 0; x < expected.Width(); ++x)
            if (expected.At(x, y) != actual.At(x, y))
                return ::testing::AssertionFailure() << "first difference at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

struct ScreenCase {
    const char* name;
    std::int32_t width;
    std::int32_t height;
    int steps;
    int compareEvery;  // whole pictures compared every so many steps (big screens cost)
};

class SameAsTheBlockCopies : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(SameAsTheBlockCopies, AfterEveryStepOfALongWalk) {
    const ScreenCase& screen = GetParam();
    Board board = BoardFor(screen.width, screen.height, 0x2468ACE1u);
    const Raster desktop = Desktop(screen.width, screen.height);

    // The reference: the board drawn on a picture of itself, as on screen.
    Raster picture(screen.width, screen.height);
    picture.AssignPixels(desktop);
    board::reference::PaintInitialBoard(board, picture);

    // The first board: the capture with its grid lines, before the tile.
    Raster firstBoard(screen.width, screen.height);
    firstBoard.AssignPixels(desktop);
    for (const Rect& line : board::GridLines(board, screen.width, screen.height))
        firstBoard.FillRect(line, board::clBlack);

    Raster shown(screen.width, screen.height, 0x123456);
    board::reference::ComposeBoard(board, firstBoard, shown, shown.Bounds());
    ASSERT_TRUE(SamePixels(picture, shown)) << "the first board";

    for (int step = 1; step <= screen.steps; ++step) {
        // The walk and the arrangement move in one step; the display repaints
        // only the two cells the step changed.
        const board::StepCells changed = board::reference::MoveHole(board, picture);
        board::reference::ComposeBoard(board, firstBoard, shown, changed.Old);
        board::reference::ComposeBoard(board, firstBoard, shown, changed.New);
        if (step % screen.compareEvery == 0 || step == screen.steps) {
            ASSERT_TRUE(SamePixels(picture, shown)) << "after step " << step;
            // A whole repaint, as after an expose, agrees too.
            Raster whole(screen.width, screen.height, 0x123456);
            board::reference::ComposeBoard(board, firstBoard, whole, whole.Bounds());
            ASSERT_TRUE(SamePixels(picture, whole)) << "whole, after step " << step;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, SameAsTheBlockCopies,
                         ::testing::Values(ScreenCase{"Grid8x8", 8, 8, 5000, 1}, ScreenCase{"Below8x5", 7, 5, 500, 1},
                                           ScreenCase{"Odd61x43", 61, 43, 5000, 1},
                                           ScreenCase{"Odd203x117", 203, 117, 5000, 7},
                                           ScreenCase{"Wide1366x768", 1366, 768, 3000, 500},
                                           ScreenCase{"Odd1030x775", 1030, 775, 3000, 500}),
                         [](const auto& info) { return std::string(info.param.name); });

// 27 x 26: cells of 3 x 3, a strip of 3 columns at the right and 2 rows at the bottom.
struct CopiesCase {
    const char* name;
    Rect area;
    std::vector<CellCopy> copies;
};

class CopiesForAnArea : public ::testing::TestWithParam<CopiesCase> {};

TEST_P(CopiesForAnArea, TouchOnlyTheAreaAndTakeEachPartFromWhereItShows) {
    Board board = BoardFor(27, 26, 0);
    board.HoleCol = 1;
    board.HoleRow = 0;
    board::ArrangeFirstBoard(board);
    board.Cells.Shows[0] = 9;  // cell (0, 0) shows the first board's cell (1, 1)
    std::vector<CellCopy> copies;
    board::CopiesFor(board, 27, 26, GetParam().area, copies);
    EXPECT_EQ(copies, GetParam().copies);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, CopiesForAnArea,
    ::testing::Values(
        CopiesCase{"PartOfAMovedCell", {1, 1, 3, 2}, {{{1, 1, 3, 2}, false, 4, 4}}},
        CopiesCase{"PartOfTheTile", {4, 2, 6, 3}, {{{4, 2, 6, 3}, true, 1, 2}}},
        CopiesCase{"AcrossTwoCells", {2, 0, 5, 1}, {{{2, 0, 3, 1}, false, 5, 3}, {{3, 0, 5, 1}, true, 0, 0}}},
        CopiesCase{"TheRightStrip", {24, 5, 27, 7}, {{{24, 5, 27, 7}, false, 24, 5}}},
        CopiesCase{
            "TheCornerOfBothStrips",
            {23, 23, 40, 40},
            {{{23, 23, 24, 24}, false, 23, 23}, {{24, 23, 27, 26}, false, 24, 23}, {{23, 24, 24, 26}, false, 23, 24}}},
        CopiesCase{"OutsideThePicture", {30, 0, 40, 10}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridLines, AreTheLinesDrawGridDraws) {
    for (const auto& [width, height] : {std::pair{27, 26}, std::pair{1366, 768}, std::pair{7, 5}}) {
        Board board = BoardFor(width, height, 0);
        Raster drawn(width, height), filled(width, height);
        board::reference::DrawGrid(board, drawn);
        for (const Rect& line : board::GridLines(board, width, height)) filled.FillRect(line, board::clBlack);
        EXPECT_TRUE(SamePixels(drawn, filled)) << width << "x" << height;
    }
}

}  // namespace
}  // namespace board_test
