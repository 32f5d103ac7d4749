// The raster's drawing operations at and beyond its edges. Every case draws
// on a raster with a guard band, so a write outside the raster fails the test
// even without a sanitizer.
#include <gtest/gtest.h>

#include "board_test_support.h"

namespace board_test {
namespace {

using board_test::PrintTo;

using board::clBlack;
using board::clNavy;
using board::clRed;
using board::clWhite;

// --- filled rectangles ---------------------------------------------------------

struct FillCase {
    const char* name;
    // Left, Top, Right, Bottom, with Right and Bottom exclusive: {2, 3, 5, 9} covers columns 2 to
    // 4 and rows 3 to 8.
    Rect rect;
    // Compared exactly, so a fill that touches nothing must return the default Rect, not an empty
    // rectangle at some other position.
    Rect drawn;
};

class FillRectOnTenByTen : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillRectOnTenByTen, FillsAndReturnsExactlyTheClippedRectangle) {
    const FillCase& c = GetParam();
    GuardedRaster g(10, 10);
    EXPECT_EQ(g.raster.FillRect(c.rect, clRed), c.drawn);
    // The returned rectangle and the pixels are checked separately: a correct return value alone
    // would not show a fill that stopped short or ran over within the raster.
    EXPECT_TRUE(OnlyInside(g.raster, c.drawn, clRed, clWhite));
    EXPECT_TRUE(g.GuardIntact());
}

// TopLeftOut keeps only columns 0 and 1 of row 0, because {-3, -2, 2, 1} is cut to {0, 0, 2, 1}.
// Inverted corners are not swapped; they count as empty.
INSTANTIATE_TEST_SUITE_P(Fills, FillRectOnTenByTen,
                         ::testing::Values(FillCase{"Inside", {2, 3, 5, 9}, {2, 3, 5, 9}},
                                           FillCase{"Whole", {0, 0, 10, 10}, {0, 0, 10, 10}},
                                           FillCase{"Covering", {-4, -4, 14, 14}, {0, 0, 10, 10}},
                                           FillCase{"TopLeftOut", {-3, -2, 2, 1}, {0, 0, 2, 1}},
                                           FillCase{"BottomRightOut", {8, 9, 20, 30}, {8, 9, 10, 10}},
                                           FillCase{"RightOf", {10, 0, 12, 10}, {}},
                                           FillCase{"Above", {0, -5, 10, 0}, {}},
                                           FillCase{"Inverted", {6, 6, 2, 2}, {}}, FillCase{"Empty", {4, 4, 4, 8}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- framed rectangles ---------------------------------------------------------

struct RectangleCase {
    const char* name;
    Rect rect;
    std::vector<std::string> picture;  // on a 6 x 5 white raster
    Rect changed;                      // what the operation returns: the pixels it changed
};

class RectangleOnSixByFive : public ::testing::TestWithParam<RectangleCase> {};

TEST_P(RectangleOnSixByFive, PenOnTheOuterRingBrushInsideClippedToTheRaster) {
    const RectangleCase& c = GetParam();
    GuardedRaster g(6, 5);
    // Rectangle takes its inside colour from the raster's state, unlike FillRect, which gets the
    // colour as an argument. The ring is drawn in black without the test setting a pen.
    g.raster.BrushColor = clRed;
    EXPECT_EQ(g.raster.Rectangle(c.rect), c.changed);
    EXPECT_EQ(ToAscii(g.raster), Lines(c.picture));
    EXPECT_TRUE(g.GuardIntact());
}

// The ring has to be derived from the unclipped rectangle. For {-2, -1, 3, 3} only the right edge
// (column 2) and the bottom edge (row 2) are on the raster; clipping first would wrongly put a
// frame on column 0 and row 0. A 2 x 2 rectangle has no inside, so the brush never shows.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, RectangleOnSixByFive,
    ::testing::Values(
        RectangleCase{"Inside", {1, 0, 5, 4}, {".####.", ".#RR#.", ".#RR#.", ".####.", "......"}, {1, 0, 5, 4}},
        RectangleCase{"WholeRaster", {0, 0, 6, 5}, {"######", "#RRRR#", "#RRRR#", "#RRRR#", "######"}, {0, 0, 6, 5}},
        // The frame stays on the rectangle's own edges: where they lie outside,
        // the brush reaches the raster's edge.
        RectangleCase{
            "TopLeftOutside", {-2, -1, 3, 3}, {"RR#...", "RR#...", "###...", "......", "......"}, {0, 0, 3, 3}},
        RectangleCase{
            "BottomRightOutside", {3, 2, 9, 9}, {"......", "......", "...###", "...#RR", "...#RR"}, {3, 2, 6, 5}},
        RectangleCase{
            "CoveringRaster", {-1, -1, 7, 6}, {"RRRRRR", "RRRRRR", "RRRRRR", "RRRRRR", "RRRRRR"}, {0, 0, 6, 5}},
        RectangleCase{
            "TwoByTwoIsAllFrame", {1, 1, 3, 3}, {"......", ".##...", ".##...", "......", "......"}, {1, 1, 3, 3}},
        RectangleCase{"OnePixel", {4, 3, 5, 4}, {"......", "......", "......", "....#.", "......"}, {4, 3, 5, 4}},
        RectangleCase{"Outside", {6, 0, 9, 5}, {"......", "......", "......", "......", "......"}, {}},
        RectangleCase{"Empty", {2, 2, 2, 4}, {"......", "......", "......", "......", "......"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- text ----------------------------------------------------------------------

board::TextMask MaskFrom(const std::vector<std::string>& rows) {
    board::TextMask mask;
    mask.Height = std::int32_t(rows.size());
    // The first row sets the width, so rows must not be empty and no later row may be shorter than
    // the first.
    mask.Width = std::int32_t(rows[0].size());
    // One byte per pixel, row after row, owned by the mask. The pixel (x, y) sits at y * Width +
    // x, and nonzero means ink.
    mask.Ink = std::make_unique<std::uint8_t[]>(std::size_t(mask.Width) * std::size_t(mask.Height));
    for (std::int32_t y = 0; y < mask.Height; ++y)
        for (std::int32_t x = 0; x < mask.Width; ++x)
            mask.Ink[std::size_t(y * mask.Width + x)] = rows[std::size_t(y)][std::size_t(x)] == 'x' ? 1 : 0;
    return mask;
}

struct TextCase {
    const char* name;
    // Top-left corner of the text cell on the raster. It may be negative, in which case the
    // leading columns or rows of the mask are skipped.
    std::int32_t x, y;
    std::vector<std::string> picture;  // on a 5 x 4 white raster
    Rect changed;                      // what the operation returns: the pixels it changed
};

class TextOutOnFiveByFour : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextOutOnFiveByFour, OpaqueCellInBrushColourGlyphsInTextColourClipped) {
    const TextCase& c = GetParam();
    // A 3 x 3 cell whose ink tells its corners apart.
    const board::TextMask mask = MaskFrom({"xx.", "..x", "x.."});
    GuardedRaster g(5, 4);
    // The brush paints the cell's pixels without ink, so text replaces the whole cell beneath it
    // and not just the glyph strokes.
    g.raster.BrushColor = clRed;
    EXPECT_EQ(g.raster.TextOut(c.x, c.y, mask, clNavy), c.changed);
    EXPECT_EQ(ToAscii(g.raster), Lines(c.picture));
    EXPECT_TRUE(g.GuardIntact());
}

// At (-1, -1) the raster's pixel (0, 0) shows the mask's pixel (1, 1), so the visible part is ".x"
// over "..", drawn as "Rn" over "RR". At x = -2 only the mask's last column is left, which reads
// R, n, R downwards. An offset lost in clipping would show the mask's top-left corner instead.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextOutOnFiveByFour,
    ::testing::Values(TextCase{"Inside", 1, 0, {".nnR.", ".RRn.", ".nRR.", "....."}, {1, 0, 4, 3}},
                      TextCase{"CutAtTopLeft", -1, -1, {"Rn...", "RR...", ".....", "....."}, {0, 0, 2, 2}},
                      TextCase{"CutAtBottomRight", 3, 2, {".....", ".....", "...nn", "...RR"}, {3, 2, 5, 4}},
                      TextCase{"CutAtLeft", -2, 1, {".....", "R....", "n....", "R...."}, {0, 1, 1, 4}},
                      TextCase{"RightOfRaster", 5, 0, {".....", ".....", ".....", "....."}, {}},
                      TextCase{"AboveRaster", 0, -3, {".....", ".....", ".....", "....."}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextOut, EmptyTextChangesNothing) {
    GuardedRaster g(5, 4);
    EXPECT_EQ(g.raster.TextOut(1, 1, board::TextMask{}, clNavy), Rect{});
    // With white given for both inside and outside, this demands that the entire raster is still
    // white.
    EXPECT_TRUE(OnlyInside(g.raster, {}, clWhite, clWhite));
}

// --- block copies ------------------------------------------------------------

struct CopyCase {
    const char* name;
    // Dest and source are both given unclipped. Their top-left corners fix the offset between the
    // blocks, and clipping either one must trim the other by the same amount.
    Rect dest;
    Rect source;
    Rect copied;  // the destination pixels that change, which the copy returns
};

class CopyRectBetweenTenByTens : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyRectBetweenTenByTens, CopiesExactlyTheBlockBothRastersHold) {
    const CopyCase& c = GetParam();
    // Pixel values depend on their position, so a block taken from the wrong place is noticed as
    // well as one of the wrong size.
    const Raster source = UniquePicture(10, 10);
    GuardedRaster g(10, 10);
    EXPECT_EQ(g.raster.CopyRect(c.dest, source, c.source), c.copied);

    // The offset comes from the requested rectangles, not from the clipped result, so a cut at the
    // left or top must not slide the picture.
    const std::int32_t dx = c.source.Left - c.dest.Left;
    const std::int32_t dy = c.source.Top - c.dest.Top;
    for (std::int32_t y = 0; y < 10; ++y)
        for (std::int32_t x = 0; x < 10; ++x) {
            // For a copy that changes nothing, copied is empty and this is false everywhere, so
            // the loop then requires an all-white raster.
            const bool in = x >= c.copied.Left && x < c.copied.Right && y >= c.copied.Top && y < c.copied.Bottom;
            const Pixel expected = in ? UniquePixel(x + dx, y + dy) : clWhite;
            ASSERT_EQ(g.raster.At(x, y), expected) << "at (" << x << "," << y << ")";
        }
    EXPECT_TRUE(g.GuardIntact());
}

// SourceOutTopLeft has the offset (-4, -3). Its source is cut to {0, 0, 2, 3}, which moves to {4,
// 3, 6, 6} on the destination. In BothOutOppositeSides the source permits only columns from 9 up
// and the destination only those below 10, which leaves column 9. Blocks of different sizes are
// refused, not stretched.
INSTANTIATE_TEST_SUITE_P(Copies, CopyRectBetweenTenByTens,
                         ::testing::Values(CopyCase{"Whole", {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}},
                                           CopyCase{"InnerBlock", {1, 2, 4, 5}, {5, 6, 8, 9}, {1, 2, 4, 5}},
                                           CopyCase{"SourceOutTopLeft", {2, 2, 6, 6}, {-2, -1, 2, 3}, {4, 3, 6, 6}},
                                           CopyCase{"SourceOutBottomRight", {0, 0, 4, 4}, {8, 7, 12, 11}, {0, 0, 2, 3}},
                                           CopyCase{"DestOutBottomLeft", {-3, 8, 2, 12}, {0, 0, 5, 4}, {0, 8, 2, 10}},
                                           CopyCase{
                                               "BothOutOppositeSides", {7, 0, 12, 3}, {-2, 0, 3, 3}, {9, 0, 10, 3}},
                                           CopyCase{"DestOutside", {10, 0, 12, 2}, {0, 0, 2, 2}, {}},
                                           CopyCase{"SourceOutside", {0, 0, 2, 2}, {-5, -5, -3, -3}, {}},
                                           CopyCase{"ClippedPartsDoNotMeet", {0, 0, 4, 4}, {-4, 0, 0, 4}, {}},
                                           CopyCase{"DifferentSizes", {0, 0, 3, 3}, {0, 0, 4, 4}, {}},
                                           CopyCase{"Empty", {3, 3, 3, 3}, {0, 0, 0, 0}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShiftCase {
    const char* name;
    // How far the source block lies from the destination block, so a positive dy copies from
    // further down.
    std::int32_t dx, dy;
};

class CopyRectWithinOneRaster : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(CopyRectWithinOneRaster, OverlappingBlocksCopyAsFromASnapshot) {
    const ShiftCase& c = GetParam();
    GuardedRaster g(10, 10);
    const Raster original = UniquePicture(10, 10);
    g.raster.AssignPixels(original);
    // The block keeps a margin of 2 on each side, the largest shift used, so no source leaves the
    // raster and only the overlap is under test.
    const Rect dest{2, 2, 8, 8};
    g.raster.CopyRect(dest, g.raster, {dest.Left + c.dx, dest.Top + c.dy, dest.Right + c.dx, dest.Bottom + c.dy});

    for (std::int32_t y = 0; y < 10; ++y)
        for (std::int32_t x = 0; x < 10; ++x) {
            const bool in = x >= 2 && x < 8 && y >= 2 && y < 8;
            ASSERT_EQ(g.raster.At(x, y), in ? UniquePixel(x + c.dx, y + c.dy) : UniquePixel(x, y))
                << "at (" << x << "," << y << ")";
        }
    EXPECT_TRUE(g.GuardIntact());
}

// The direction of the shift decides which copying order works. With FromAbove, row 4 takes its
// pixels from row 2; going from the top down, row 2 would already hold row 0. FromBelow needs the
// opposite order, and the sideways shifts raise the same question within a row.
INSTANTIATE_TEST_SUITE_P(Shifts, CopyRectWithinOneRaster,
                         ::testing::Values(ShiftCase{"FromBelow", 0, 2}, ShiftCase{"FromAbove", 0, -2},
                                           ShiftCase{"FromRight", 2, 0}, ShiftCase{"FromLeft", -2, 0},
                                           ShiftCase{"FromBelowRight", 1, 1}, ShiftCase{"FromAboveLeft", -1, -1},
                                           ShiftCase{"FromAboveRight", 1, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- empty rasters ---------------------------------------------------------------

TEST(EmptyRaster, SizesBelowOneGiveAnEmptyRasterThatTakesEveryOperation) {
    // One zero or negative side makes the raster empty as a whole: 0 x 5 must report Rect{} as its
    // bounds, not a rectangle 5 high.
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, 4}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Raster r(w, h);
        EXPECT_TRUE(r.IsEmpty());
        EXPECT_EQ(r.Bounds(), Rect{});
        // The source has pixels, so an empty result can only come from the empty destination.
        const Raster source = UniquePicture(4, 4);
        EXPECT_EQ(r.CopyRect({0, 0, 4, 4}, source, {0, 0, 4, 4}), Rect{});
        EXPECT_EQ(r.Rectangle({0, 0, 4, 4}), Rect{});
        EXPECT_EQ(r.FillRect({0, 0, 4, 4}, clRed), Rect{});
        EXPECT_EQ(r.TextOut(0, 0, MaskFrom({"x"}), clNavy), Rect{});
    }
}

TEST(EmptyRaster, CopyingFromAnEmptySourceChangesNothing) {
    GuardedRaster g(4, 4);
    // The destination rectangle is fully inside its raster, so the empty source alone must stop
    // the copy.
    EXPECT_EQ(g.raster.CopyRect({0, 0, 2, 2}, Raster{}, {0, 0, 2, 2}), Rect{});
    EXPECT_TRUE(OnlyInside(g.raster, {}, clWhite, clWhite));
}

// --- rectangle helpers -------------------------------------------------------------

TEST(RectHelpers, IntersectIsEmptyWhenRectanglesOnlyTouch) {
    // Takes the larger of the lefts and tops and the smaller of the rights and bottoms. In the
    // next check both meet at x = 4, which the first rectangle excludes, and the result must be
    // the default Rect, not {4, 0, 4, 4}.
    EXPECT_EQ(board::Intersect({0, 0, 4, 4}, {2, 1, 9, 3}), (Rect{2, 1, 4, 3}));
    EXPECT_EQ(board::Intersect({0, 0, 4, 4}, {4, 0, 8, 4}), Rect{});
    EXPECT_EQ(board::Intersect({0, 0, 4, 4}, {-5, -5, -1, -1}), Rect{});
}

// Operations that change nothing return an empty Rect, so joining one must not enlarge the area.
// Taking {} as a point would pull the second result to {0, 0, 6, 3}, and counting {7, 7, 7, 9}
// would stretch the third to {5, 0, 7, 9}.
TEST(RectHelpers, BoundsIgnoresEmptyRectangles) {
    EXPECT_EQ(board::Bounds({1, 1, 2, 2}, {5, 0, 6, 3}), (Rect{1, 0, 6, 3}));
    EXPECT_EQ(board::Bounds({}, {5, 0, 6, 3}), (Rect{5, 0, 6, 3}));
    EXPECT_EQ(board::Bounds({5, 0, 6, 3}, {7, 7, 7, 9}), (Rect{5, 0, 6, 3}));
}

}  // namespace
}  // namespace board_test
