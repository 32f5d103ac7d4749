// The reference drawing of the board on one picture: its pen, the first board
// with its grid, one step of the walk at the grid's edges, long walks that
// must only move pieces, and boards too small to have cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "board/hole_tile.h"
#include "board/random.h"
#include "board/reference/drawing.h"
#include "board_test_support.h"

namespace board_test {
namespace {

using board_test::PrintTo;

using board::Board;
using board::CellRect;
using board::clBlack;
using board::clNavy;
using board::clWhite;
using board::GridCount;
using board::reference::Changes;
using board::reference::Pen;

// A board for a picture of the given size, with its tile painted at 96 dpi.
Board BoardFor(std::int32_t width, std::int32_t height) {
    Board board;
    // The tile size has to be known first, because the raster for the tile is made from it. It is
    // a whole-number quotient by the grid's 8 cells: 1366 x 768 gives 170 x 96, and the 6 columns
    // left over belong to no cell. The hole's column and row are not set here, so a test sets them
    // or calls PlaceFirstHole before it paints.
    board::ComputeTileSize(board, width, height);
    FakeFont font;
    board::PaintHoleBitmap(board, Raster(board.TileWidth, board.TileHeight), font, 96);
    return board;
}

// --- lines -------------------------------------------------------------------

struct LineCase {
    // Becomes part of the test's name, so it may hold only letters and digits and must differ from
    // case to case.
    const char* name;
    std::int32_t fromX, fromY, toX, toY;
    // Left and Top are included, Right and Bottom are not; {} stands for a line that draws
    // nothing.
    Rect drawn;  // the black pixels on a 10 x 10 raster, which LineTo returns
};

class LineToOnTenByTen : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineToOnTenByTen, DrawsTheClippedLineWithoutItsEndPointAndReturnsIt) {
    const LineCase& c = GetParam();
    GuardedRaster g(10, 10);
    Pen pen(g.raster);

    pen.MoveTo(c.fromX, c.fromY);
    // With an empty rectangle this asks for white everywhere, which also proves the blank ground
    // that the check after LineTo relies on.
    EXPECT_TRUE(OnlyInside(g.raster, {}, clBlack, clWhite)) << "a move draws nothing";
    EXPECT_EQ(pen.LineTo(c.toX, c.toY), c.drawn);

    // The returned rectangle was compared just before; the pixels are now held against the same
    // one, so a line that draws correctly but reports wrongly fails, and so does the reverse.
    EXPECT_TRUE(OnlyInside(g.raster, c.drawn, clBlack, clWhite));
    EXPECT_TRUE(g.GuardIntact());
}

// The start pixel is drawn and the end pixel is not, in either direction: 2 to 7 covers x = 2..6,
// while 7 to 2 covers x = 3..7, hence {3, 3, 8, 4}. Clipping comes on top of that rule: from 12 to
// 8 the line would cover 12, 11, 10 and 9, and only 9 lies on the raster. To reach the pixel at an
// edge, a line must end one beyond it, as 9 to -1 does for column 0.
INSTANTIATE_TEST_SUITE_P(Lines, LineToOnTenByTen,
                         ::testing::Values(LineCase{"RightLeavesOutEnd", 2, 3, 7, 3, {2, 3, 7, 4}},
                                           LineCase{"LeftLeavesOutEnd", 7, 3, 2, 3, {3, 3, 8, 4}},
                                           LineCase{"DownLeavesOutEnd", 4, 1, 4, 6, {4, 1, 5, 6}},
                                           LineCase{"UpLeavesOutEnd", 4, 6, 4, 1, {4, 2, 5, 7}},
                                           LineCase{"EndJustOutsideCoversWholeRow", 0, 0, 10, 0, {0, 0, 10, 1}},
                                           LineCase{"EndJustOutsideCoversWholeColumn", 9, 0, 9, 10, {9, 0, 10, 10}},
                                           LineCase{"ThroughBothSides", -5, 9, 15, 9, {0, 9, 10, 10}},
                                           LineCase{"LeftBeyondTheEdge", 9, 5, -1, 5, {0, 5, 10, 6}},
                                           LineCase{"UpBeyondTheEdge", 0, 9, 0, -4, {0, 0, 1, 10}},
                                           LineCase{"OnlyFirstPixelInside", 9, -5, 9, 1, {9, 0, 10, 1}},
                                           LineCase{"OnlyLastDrawnPixelInside", 12, 0, 8, 0, {9, 0, 10, 1}},
                                           LineCase{"EndOnFirstColumnLeavesItOut", 5, 2, 0, 2, {1, 2, 6, 3}},
                                           LineCase{"ColumnLeftOfRaster", -1, 0, -1, 10, {}},
                                           LineCase{"RowBelowRaster", 0, 10, 10, 10, {}},
                                           LineCase{"RowAboveRaster", -3, -1, 13, -1, {}},
                                           LineCase{"FarOutside", 1000, -2000, 1000, 2000, {}},
                                           LineCase{"ZeroLength", 3, 3, 3, 3, {}}, LineCase{"Slanted", 0, 0, 5, 5, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each corner is drawn by the line that starts there, not by the one that arrives: the top line
// covers x = 1..7, and (8, 1) comes from the line down. The last line covers y = 8..2 in column 1
// and stops short of (1, 1), which the first line has already drawn.
TEST(LineTo, EachLineStartsWhereTheLastEndedSoAPathClosesWithoutGaps) {
    GuardedRaster g(10, 10);
    Pen pen(g.raster);
    pen.MoveTo(1, 1);
    pen.LineTo(8, 1);
    pen.LineTo(8, 8);
    pen.LineTo(1, 8);
    pen.LineTo(1, 1);
    pen.LineTo(5, 5);  // slanted: draws nothing but still moves the pen
    // Starts at (5, 5) only if the slanted line moved the pen. It covers y = 5..1, of which y = 1
    // was black already. Had the pen stayed at (1, 1), this line would be slanted too and column 5
    // would stay empty.
    pen.LineTo(5, 0);
    EXPECT_EQ(ToAscii(g.raster), Lines({
                                     "..........",
                                     ".########.",
                                     ".#...#..#.",
                                     ".#...#..#.",
                                     ".#...#..#.",
                                     ".#...#..#.",
                                     ".#......#.",
                                     ".#......#.",
                                     ".########.",
                                     "..........",
                                 }));
    EXPECT_TRUE(g.GuardIntact());
}

TEST(LineTo, UsesThePenColour) {
    Raster r(4, 1);
    // The colour is a property of the raster, not of the pen, and is set before the pen is made.
    // The line to x = 4 ends just outside, so all four pixels take the colour.
    r.PenColor = clNavy;
    Pen pen(r);
    pen.MoveTo(0, 0);
    pen.LineTo(4, 0);
    EXPECT_EQ(ToAscii(r), "nnnn\n");
}

// --- the first board -------------------------------------------------------------

// 27 x 26: cells of 3 x 3, a strip of 3 columns at the right and 2 rows at
// the bottom that belong to no cell. The hole is at (3, 2).
TEST(PaintInitialBoard, StampsTheTileThenDrawsLinesAlongEveryCellsTopAndLeft) {
    Board board = BoardFor(27, 26);
    board.HoleCol = 3;
    board.HoleRow = 2;
    // The ground is the colour that ToAscii prints as 'a', so untouched pixels can be told from
    // lines and tile in the drawing below.
    Raster picture(27, 26, Palette().at('a'));
    Changes changes;

    board::reference::PaintInitialBoard(board, picture, &changes);

    EXPECT_EQ(ToAscii(picture),
              Lines({
                  "###########################", "#aa#aa#aa#aa#aa#aa#aa#aaaaa", "#aa#aa#aa#aa#aa#aa#aa#aaaaa",
                  "###########################", "#aa#aa#aa#aa#aa#aa#aa#aaaaa", "#aa#aa#aa#aa#aa#aa#aa#aaaaa",
                  "###########################",
                  "#aa#aa#aa#R##aa#aa#aa#aaaaa",  // the tile: its right and
                  "#aa#aa#aa##R#aa#aa#aa#aaaaa",  // bottom frame lie inside its cell
                  "###########################", "#aa#aa#aa#aa#aa#aa#aa#aaaaa", "#aa#aa#aa#aa#aa#aa#aa#aaaaa",
                  "###########################", "#aa#aa#aa#aa#aa#aa#aa#aaaaa", "#aa#aa#aa#aa#aa#aa#aa#aaaaa",
                  "###########################", "#aa#aa#aa#aa#aa#aa#aa#aaaaa", "#aa#aa#aa#aa#aa#aa#aa#aaaaa",
                  "###########################", "#aa#aa#aa#aa#aa#aa#aa#aaaaa", "#aa#aa#aa#aa#aa#aa#aa#aaaaa",
                  "###########################", "#aa#aa#aa#aa#aa#aa#aa#aaaaa", "#aa#aa#aa#aa#aa#aa#aa#aaaaa",
                  "#aa#aa#aa#aa#aa#aa#aa#aaaaa",  // 24, 25: the bottom strip,
                  "#aa#aa#aa#aa#aa#aa#aa#aaaaa",  // crossed by the vertical lines
              }));

    std::vector<Rect> expected{{9, 6, 12, 9}};  // the stamp, then each line as it is drawn
    // The comparison is by order as well: for each i the vertical line comes before the horizontal
    // one. Lines run over the whole picture, to 26 and 27 rather than to the cells' end at 24. The
    // last pair is at 3 * 7 = 21, so no line closes the grid at 24.
    for (std::int32_t i = 0; i < GridCount; ++i) {
        expected.push_back({3 * i, 0, 3 * i + 1, 26});
        expected.push_back({0, 3 * i, 27, 3 * i + 1});
    }
    EXPECT_EQ(changes, expected);
}

struct ScreenBoardCase {
    std::int32_t width, height, holeCol, holeRow;
};
// GoogleTest finds this overload through the parameter's type and uses it to show the case in its
// messages instead of raw bytes.
void PrintTo(const ScreenBoardCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height << "hole(" << c.holeCol << "," << c.holeRow << ")";
}

class PaintInitialBoardOnAScreen : public ::testing::TestWithParam<ScreenBoardCase> {};

TEST_P(PaintInitialBoardOnAScreen, EveryPixelIsTileGridLineOrAsCaptured) {
    const ScreenBoardCase& c = GetParam();
    Board board = BoardFor(c.width, c.height);
    board.HoleCol = c.holeCol;
    board.HoleRow = c.holeRow;
    Raster picture = UniquePicture(c.width, c.height);

    board::reference::PaintInitialBoard(board, picture);

    // The hole does not move while the first board is painted, so its rectangle can be read
    // afterwards.
    const Rect hole = board::HoleRect(board);
    for (std::int32_t y = 0; y < c.height; ++y)
        for (std::int32_t x = 0; x < c.width; ++x) {
            const bool inTile = x >= hole.Left && x < hole.Right && y >= hole.Top && y < hole.Bottom;
            // The upper bound matters where the width does not divide evenly: at 1366 the column x
            // = 1360 is a multiple of 170, yet it lies past the last cell and has no line.
            const bool onLine = (x % board.TileWidth == 0 && x < GridCount * board.TileWidth) ||
                                (y % board.TileHeight == 0 && y < GridCount * board.TileHeight);
            // The tile is asked before the lines although the lines are drawn over its top row and
            // left column. Both can hold only if the tile's own bitmap is black there.
            const Pixel expected = inTile   ? board.HoleBitmap.At(x - hole.Left, y - hole.Top)
                                   : onLine ? clBlack
                                            : UniquePixel(x, y);
            // ASSERT ends the test at the first wrong pixel; with EXPECT, one misplaced line could
            // give thousands of messages.
            ASSERT_EQ(picture.At(x, y), expected) << "at (" << x << "," << y << ")";
        }
}

INSTANTIATE_TEST_SUITE_P(Screens, PaintInitialBoardOnAScreen,
                         ::testing::Values(ScreenBoardCase{1024, 768, 3, 2}, ScreenBoardCase{1024, 768, 7, 7},
                                           ScreenBoardCase{1366, 768, 0, 0}, ScreenBoardCase{1280, 1024, 7, 0}));

TEST(PaintInitialBoard, At1024x768TheLastColumnAndRowStayAsCapturedButWhereLinesCross) {
    Board board = BoardFor(1024, 768);
    board.HoleCol = 3;
    board.HoleRow = 2;
    Raster picture = UniquePicture(1024, 768);
    board::reference::PaintInitialBoard(board, picture);

    // The hole at (3, 2) starts at x = 384, y = 192, so two of these lines run along the tile's
    // edges and must be black there as well. The last lines are at x = 896 and y = 672.
    for (std::int32_t i = 0; i < GridCount; ++i) {
        for (std::int32_t y = 0; y < 768; ++y) ASSERT_EQ(picture.At(128 * i, y), clBlack) << i << "," << y;
        for (std::int32_t x = 0; x < 1024; ++x) ASSERT_EQ(picture.At(x, 96 * i), clBlack) << i << "," << x;
    }
    // Column 1023 is the right edge of cell column 7 and the hole is elsewhere, so only the
    // horizontal lines, at multiples of 96, may blacken it. The next loop asks the same of the
    // bottom row.
    for (std::int32_t y = 0; y < 768; ++y)
        EXPECT_EQ(picture.At(1023, y), y % 96 == 0 ? clBlack : UniquePixel(1023, y)) << "x = 1023, y = " << y;
    for (std::int32_t x = 0; x < 1024; ++x)
        EXPECT_EQ(picture.At(x, 767), x % 128 == 0 ? clBlack : UniquePixel(x, 767)) << "y = 767, x = " << x;
}

TEST(PaintInitialBoard, At1366x768TheRightStripIsNeverTouchedAfterTheGrid) {
    Board board = BoardFor(1366, 768);
    Raster picture = UniquePicture(1366, 768);
    // Has to come before the painting, which stamps the tile at the board's hole cell. The fixed
    // numbers let a failure be repeated.
    board::PlaceFirstHole(board, {12, 34, 56, 789});
    board::reference::PaintInitialBoard(board, picture);

    // No vertical line at x = 1360; the horizontal lines run on to x = 1365.
    for (std::int32_t y = 0; y < 768; ++y)
        for (std::int32_t x = 1360; x < 1366; ++x)
            ASSERT_EQ(picture.At(x, y), y % 96 == 0 ? clBlack : UniquePixel(x, y)) << x << "," << y;

    // Taken after the grid is drawn, because the horizontal lines cross the strip: the walk must
    // keep their black pixels too, not just the captured ones.
    const std::vector<Pixel> strip = Block(picture, {1360, 0, 1366, 768});
    for (int step = 0; step < 3000; ++step) {
        board::reference::MoveHole(board, picture);
        ASSERT_EQ(Block(picture, {1360, 0, 1366, 768}), strip) << "after step " << step;
    }
}

// --- one step at the edges ---------------------------------------------------------

struct StepCase {
    const char* name;
    // The direction of the step: 0 is right, 1 left, 2 down and 3 up, as the cases below pair
    // them.
    std::int32_t col, row, code;
    Rect oldCell;  // gets the piece of the hole's next cell
    Rect newCell;  // gets the tile
};

class MoveHoleOn1024x768 : public ::testing::TestWithParam<StepCase> {};

TEST_P(MoveHoleOn1024x768, CopiesTheNextCellOntoTheOldThenStampsTheNextAndReportsBoth) {
    const StepCase& c = GetParam();
    Board board = BoardFor(1024, 768);
    board.HoleCol = c.col;
    board.HoleRow = c.row;
    // Puts the board's random state where the next step takes the wanted direction, so a single
    // call of MoveHole is enough for each case.
    board.RandomState = StateForDirection(c.code);
    // The initial board is left unpainted on purpose of the comparison: with a distinct colour at
    // each pixel, a copy from the wrong place or shifted by one pixel shows.
    Raster picture = UniquePicture(1024, 768);
    const Raster before = UniquePicture(1024, 768);
    Changes changes;

    board::reference::MoveHole(board, picture, &changes);

    EXPECT_EQ(board::HoleRect(board), c.newCell);
    // The order counts: first the cell the hole leaves, then the cell it enters.
    EXPECT_EQ(changes, (Changes{c.oldCell, c.newCell}));
    // The old cell must hold what the next cell showed before the step. If the tile were stamped
    // before the copy, the old cell would receive the tile's pixels and the piece would be lost.
    EXPECT_EQ(Block(picture, c.oldCell), Block(before, c.newCell));
    EXPECT_EQ(Block(picture, c.newCell), Block(board.HoleBitmap, board.HoleBitmap.Bounds()));
    for (std::int32_t y = 0; y < 768; ++y)
        for (std::int32_t x = 0; x < 1024; ++x) {
            const auto in = [&](const Rect& r) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; };
            // Outside the two cells the step may not touch a pixel, grid lines and neighbouring
            // cells included.
            if (!in(c.oldCell) && !in(c.newCell)) {
                ASSERT_EQ(picture.At(x, y), UniquePixel(x, y)) << x << "," << y;
            }
        }
}

// Rectangles follow from cells of 128 x 96: column 5, row 4 is {640, 384, 768, 480}. Only steps
// past the high end wrap round: down from row 7 arrives at row 0, but up from row 0 arrives at row
// 1, y = 96 to 192, and not at row 7.
INSTANTIATE_TEST_SUITE_P(Steps, MoveHoleOn1024x768,
                         ::testing::Values(
                             // Right from the last column: column 0's piece comes to column 7.
                             StepCase{"RightFromLastColumn", 7, 7, 0, {896, 672, 1024, 768}, {0, 672, 128, 768}},
                             // Left from the first column goes to column 1, as a step right would.
                             StepCase{"LeftFromFirstColumnTopRow", 0, 0, 1, {0, 0, 128, 96}, {128, 0, 256, 96}},
                             StepCase{"LeftFromFirstColumn", 0, 3, 1, {0, 288, 128, 384}, {128, 288, 256, 384}},
                             StepCase{"LeftFromFirstColumnLastRow", 0, 7, 1, {0, 672, 128, 768}, {128, 672, 256, 768}},
                             StepCase{"RightFromFirstColumn", 0, 3, 0, {0, 288, 128, 384}, {128, 288, 256, 384}},
                             StepCase{"UpFromTopRow", 4, 0, 3, {512, 0, 640, 96}, {512, 96, 640, 192}},
                             StepCase{"DownFromLastRow", 4, 7, 2, {512, 672, 640, 768}, {512, 0, 640, 96}},
                             StepCase{"LeftInside", 5, 4, 1, {640, 384, 768, 480}, {512, 384, 640, 480}},
                             StepCase{"UpInside", 5, 4, 3, {640, 384, 768, 480}, {640, 288, 768, 384}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- long walks ---------------------------------------------------------------------

// 43 x 34: cells of 5 x 4 and strips of 3 columns and 2 rows that belong to no
// cell. Every pixel of the desktop has its own colour, so every piece can be
// told from every other.
class LongWalk : public ::testing::Test {
protected:
    static constexpr std::int32_t Width = 43;
    static constexpr std::int32_t Height = 34;
    static constexpr int Steps = 20000;
    // Cell numbers run from 0 to 63, so -1 cannot be taken for a piece.
    static constexpr int TileMark = -1;

    // The order is fixed: tile size and bitmap, then the desktop, then the hole's place, and the
    // painting last, since it needs all three.
    void SetUp() override {
        board = BoardFor(Width, Height);
        picture.raster.AssignPixels(UniquePicture(Width, Height));
        board::PlaceFirstHole(board, {12, 34, 56, 789});
        // Kept now because each step overwrites HoleCol and HoleRow. Cells are numbered row by
        // row: column 3, row 2 is 2 * 8 + 3 = 19.
        firstHole = board.HoleRow * GridCount + board.HoleCol;
        board::reference::PaintInitialBoard(board, picture.raster);
    }

    // Undoes the numbering: 19 gives column 19 % 8 = 3 and row 19 / 8 = 2, the rectangle {15, 8,
    // 20, 12}.
    Rect CellOf(int index) const { return CellRect(board, index % GridCount, index / GridCount); }

    // The desktop's piece of a cell as the grid shows it: its top row and left column black.
    std::vector<Pixel> OriginalPiece(int index) const {
        // The desktop is made anew, because the fixture's picture already carries the tile and the
        // lines. Pixels are collected row by row, to be compared with what Block returns; a piece
        // has 5 * 4 = 20 of them, 8 black and 12 from the desktop.
        const Raster desktop = UniquePicture(Width, Height);
        const Rect cell = CellOf(index);
        std::vector<Pixel> piece;
        for (std::int32_t y = cell.Top; y < cell.Bottom; ++y)
            for (std::int32_t x = cell.Left; x < cell.Right; ++x)
                piece.push_back(x == cell.Left || y == cell.Top ? clBlack : desktop.At(x, y));
        return piece;
    }

    std::vector<Pixel> Tile() const { return Block(board.HoleBitmap, board.HoleBitmap.Bounds()); }

    Board board;
    GuardedRaster picture{Width, Height};
    int firstHole = 0;
};

TEST_F(LongWalk, EachStepReportsExactlyTheTwoCellsItChanges) {
    for (int step = 0; step < Steps; ++step) {
        // Must be read before the step, which moves the hole.
        const Rect oldCell = board::HoleRect(board);
        // A fresh list for each step, so it can be compared with just this step's two rectangles.
        Changes changes;
        board::reference::MoveHole(board, picture.raster, &changes);
        const Rect newCell = board::HoleRect(board);
        // A step at an edge must move the hole as well; staying in place is not allowed.
        ASSERT_NE(oldCell, newCell) << "step " << step;
        ASSERT_EQ(changes, (Changes{oldCell, newCell})) << "step " << step;
    }
}

TEST_F(LongWalk, PiecesOnlyMoveAndKeepTheirGridLines) {
    // Which original piece each cell shows; TileMark where the tile is.
    std::vector<int> shows(GridCount * GridCount);
    // This table is a model of the board kept beside the picture: it starts with each piece in its
    // own cell and follows the hole's moves, while the pixels are checked against it.
    for (int i = 0; i < GridCount * GridCount; ++i) shows[std::size_t(i)] = i;
    shows[std::size_t(firstHole)] = TileMark;
    // The right strip starts at 8 * 5 = 40 and the bottom one at 8 * 4 = 32. Their shared corner
    // is taken twice, which does no harm to the comparison at the end.
    const std::vector<Pixel> strips = [&] {
        std::vector<Pixel> s = Block(picture.raster, {40, 0, 43, 34});
        const std::vector<Pixel> bottom = Block(picture.raster, {0, 32, 43, 34});
        s.insert(s.end(), bottom.begin(), bottom.end());
        return s;
    }();
    std::vector<std::vector<Pixel>> pieces;
    // Prepared once, since OriginalPiece builds a whole desktop at each call and the loop below
    // compares 63 pieces after each step.
    for (int i = 0; i < GridCount * GridCount; ++i) pieces.push_back(OriginalPiece(i));

    // Runs one round more than there are steps: round 0 checks the first board before any move,
    // and the last round checks the final board and then breaks off.
    for (int step = 0; step <= Steps; ++step) {
        for (int i = 0; i < GridCount * GridCount; ++i) {
            const Rect cell = CellOf(i);
            const std::vector<Pixel> now = Block(picture.raster, cell);
            if (shows[std::size_t(i)] == TileMark) {
                ASSERT_EQ(now, Tile()) << "cell " << i << " after step " << step;
                continue;
            }
            // The comparison with the piece below covers these pixels too; asking for the lines
            // first gives a message that names the broken line.
            for (std::int32_t x = cell.Left; x < cell.Right; ++x)
                ASSERT_EQ(picture.raster.At(x, cell.Top), clBlack) << "top row of cell " << i << " after step " << step;
            for (std::int32_t y = cell.Top; y < cell.Bottom; ++y)
                ASSERT_EQ(picture.raster.At(cell.Left, y), clBlack)
                    << "left column of cell " << i << " after step " << step;
            ASSERT_EQ(now, pieces[std::size_t(shows[std::size_t(i)])]) << "cell " << i << " after step " << step;
        }
        if (step == Steps) break;

        const int oldHole = board.HoleRow * GridCount + board.HoleCol;
        board::reference::MoveHole(board, picture.raster);
        const int newHole = board.HoleRow * GridCount + board.HoleCol;
        // The cell the hole left takes the piece of the cell it entered, and only then is the
        // entered cell marked. The other way round, the mark would be copied and the piece's
        // number lost. For a step from cell 19 to 20, shows[19] becomes what shows[20] was, and
        // shows[20] becomes -1.
        shows[std::size_t(oldHole)] = shows[std::size_t(newHole)];
        shows[std::size_t(newHole)] = TileMark;
    }

    std::vector<Pixel> stripsNow = Block(picture.raster, {40, 0, 43, 34});
    const std::vector<Pixel> bottom = Block(picture.raster, {0, 32, 43, 34});
    stripsNow.insert(stripsNow.end(), bottom.begin(), bottom.end());
    EXPECT_EQ(stripsNow, strips) << "the strips that belong to no cell changed";
    EXPECT_TRUE(picture.GuardIntact());
}

TEST_F(LongWalk, CellsHoldTheOriginalPiecesButTheFirstHolesAndOneTile) {
    for (int step = 0; step < Steps; ++step) board::reference::MoveHole(board, picture.raster);

    // Compares contents without regard to place, so the path of the walk need not be followed. A
    // multiset keeps duplicates, so a piece that was doubled or dropped makes the two differ: 63
    // pieces and one tile are expected.
    std::multiset<std::vector<Pixel>> expected;
    for (int i = 0; i < GridCount * GridCount; ++i)
        if (i != firstHole) expected.insert(OriginalPiece(i));
    expected.insert(Tile());

    std::multiset<std::vector<Pixel>> actual;
    for (int i = 0; i < GridCount * GridCount; ++i) actual.insert(Block(picture.raster, CellOf(i)));
    // EXPECT_TRUE keeps a failure from printing both sets of 64 pixel lists.
    EXPECT_TRUE(actual == expected);
    // The first stamp overwrote that piece and no cell had a copy of it, so no later step can
    // bring it back.
    EXPECT_EQ(actual.count(OriginalPiece(firstHole)), 0u) << "the piece under the first hole is lost";
    EXPECT_TRUE(picture.GuardIntact());
}

// --- boards too small for cells ------------------------------------------------------

struct SmallCase {
    std::int32_t width, height;
};
void PrintTo(const SmallCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class TinyBoard : public ::testing::TestWithParam<SmallCase> {};

TEST_P(TinyBoard, PaintsAndWalksWithoutWritingOutsideItsRasters) {
    const SmallCase& c = GetParam();
    Board board;
    board::ComputeTileSize(board, c.width, c.height);
    // May have a width or height of 0 here. Only its raster is handed to the board; the guard is
    // asked through this object after the walk.
    GuardedRaster tile(board.TileWidth, board.TileHeight);
    FakeFont font;
    board::PaintHoleBitmap(board, std::move(tile.raster), font, 96);
    GuardedRaster picture(c.width, c.height);
    picture.raster.AssignPixels(UniquePicture(c.width, c.height));

    board::PlaceFirstHole(board, {12, 34, 56, 789});
    board::reference::PaintInitialBoard(board, picture.raster);
    // Taken after the painting, which may draw lines even where cells have no pixels; only the
    // steps must leave the picture alone.
    const std::vector<Pixel> afterGrid = Block(picture.raster, picture.raster.Bounds());
    // One list serves all 1000 steps, so finding it empty means that none of them reported a
    // change.
    Changes changes;
    for (int step = 0; step < 1000; ++step) board::reference::MoveHole(board, picture.raster, &changes);

    EXPECT_TRUE(picture.GuardIntact());
    EXPECT_TRUE(tile.GuardIntact());
    // One missing dimension is enough: 7 x 100 gives tiles of 0 x 12. Where cells do have pixels,
    // this test asks only that the guards are intact.
    if (board.TileWidth == 0 || board.TileHeight == 0) {
        EXPECT_TRUE(changes.empty()) << "cells without pixels: a step changes nothing";
        EXPECT_EQ(Block(picture.raster, picture.raster.Bounds()), afterGrid);
    }
}

// The sizes lie around the limit of 8 pixels for 8 cells: 7 gives tiles of 0, 8 gives 1 with
// nothing left over, 9 and 15 give 1 with strips of 1 and 7, and 16 gives 2.
INSTANTIATE_TEST_SUITE_P(Sizes, TinyBoard,
                         ::testing::Values(SmallCase{0, 0}, SmallCase{1, 1}, SmallCase{7, 7}, SmallCase{7, 100},
                                           SmallCase{100, 7}, SmallCase{8, 8}, SmallCase{9, 15}, SmallCase{15, 9},
                                           SmallCase{16, 16}));

}  // namespace
}  // namespace board_test
