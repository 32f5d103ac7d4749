// The hole tile: frame, red, the three text cells and the font they ask for.
// The fake font makes every character 3 px wide and its cell 13 px high at
// 96 dpi, so positions, cuts and weights are exact.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "board/hole_tile.h"
#include "board_test_support.h"

namespace board_test {
namespace {

using board_test::PrintTo;

using board::Board;
using board::clBlack;
using board::clNavy;
using board::clRed;

struct DpiCase {
    std::int32_t dpi, fontHeight;
};
void PrintTo(const DpiCase& c, std::ostream* os) { *os << c.dpi << "dpi"; }

class TileFontForDpi : public ::testing::TestWithParam<DpiCase> {};

// The height is negative because Windows fonts take a negative height as that of the characters
// and a positive one as that of the whole cell.
TEST_P(TileFontForDpi, EightPointsAsANegativeCharacterHeight) {
    EXPECT_EQ(board::TileFontHeight(GetParam().dpi), GetParam().fontHeight);
}

TEST_P(TileFontForDpi, EveryLineAsksForThatHeightOnlyLineOneBold) {
    Board board;
    board::ComputeTileSize(board, 1024, 768);
    FakeFont font;
    board::PaintHoleBitmap(board, Raster(board.TileWidth, board.TileHeight), font, GetParam().dpi);

    // This has to be an ASSERT: the loop below indexes three requests and would read past the
    // vector's end if fewer were recorded.
    ASSERT_EQ(font.Requests.size(), 3u);
    const char* texts[] = {"Ubrik", "Kelmoa", "Frandelwise"};
    const std::int32_t weights[] = {700, 400, 400};
    // Requests are stored in the order they were made, so index i also checks that the lines are
    // painted from first to third.
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(texts[i]);
        EXPECT_EQ(font.Requests[i].Text, texts[i]);
        EXPECT_EQ(font.Requests[i].Name, "MS Sans Serif");
        EXPECT_EQ(font.Requests[i].Height, GetParam().fontHeight);
        EXPECT_EQ(font.Requests[i].Weight, weights[i]);
    }
}

// Each height is 8 * dpi / 72, rounded and negated: 96 gives 10.67 and so -11, 120 gives 13.33 and
// so -13, while 144 and 72 divide exactly.
INSTANTIATE_TEST_SUITE_P(Dpis, TileFontForDpi,
                         ::testing::Values(DpiCase{96, -11}, DpiCase{120, -13}, DpiCase{144, -16}, DpiCase{72, -8}));

// Paints a tile of any size by setting the board's tile fields directly, without going through a
// screen size.
Raster PaintTile(std::int32_t width, std::int32_t height, std::int32_t dpi = 96) {
    Board board;
    board.TileWidth = width;
    board.TileHeight = height;
    FakeFont font;
    board::PaintHoleBitmap(board, Raster(width, height), font, dpi);
    // The painted raster ends up in the board. A member of a local object is not moved implicitly
    // on return, hence the explicit move.
    return std::move(board.HoleBitmap);
}

// 20 x 48 at 96 dpi: line 1 (bold, two ink columns a character) fits; line 2
// and line 3 are cut at the right edge, where their red covers the frame.
TEST(HoleTile, FrameRedAndTextCellsAtTwoSeventeenAndThirtyTwo) {
    // Widths follow from 3 px a character, starting at x = 2: "Ubrik" takes 15 px and ends at x =
    // 16, clear of the frame at x = 19. "Kelmoa" takes 18 px and ends exactly on x = 19.
    // "Frandelwise" would need 33 px, so only its first six characters show. Rows between the
    // cells, such as 15 and 16, keep their frame.
    EXPECT_EQ(ToAscii(PaintTile(20, 48)),
              Lines({
                  "####################",  // 0
                  "#RRRRRRRRRRRRRRRRRR#",
                  "#RRRRRRRRRRRRRRRRRR#",  // 2: line 1's cell begins
                  "#RRRRRRRRRRRRRRRRRR#",
                  "#RnnRnnRnnRnnRnnRRR#",  // 4
                  "#RnnRnnRnnRnnRnnRRR#", "#RnnRnnRnnRnnRnnRRR#", "#RnnRnnRnnRnnRnnRRR#", "#RnnRnnRnnRnnRnnRRR#",
                  "#RnnRnnRnnRnnRnnRRR#", "#RnnRnnRnnRnnRnnRRR#", "#RnnRnnRnnRnnRnnRRR#",
                  "#RnnRnnRnnRnnRnnRRR#",  // 12
                  "#RRRRRRRRRRRRRRRRRR#",
                  "#RRRRRRRRRRRRRRRRRR#",  // 14: line 1's cell ends
                  "#RRRRRRRRRRRRRRRRRR#", "#RRRRRRRRRRRRRRRRRR#",
                  "#RRRRRRRRRRRRRRRRRRR",  // 17: line 2 covers the frame
                  "#RRRRRRRRRRRRRRRRRRR",
                  "#RnRRnRRnRRnRRnRRnRR",  // 19
                  "#RnRRnRRnRRnRRnRRnRR", "#RnRRnRRnRRnRRnRRnRR", "#RnRRnRRnRRnRRnRRnRR", "#RnRRnRRnRRnRRnRRnRR",
                  "#RnRRnRRnRRnRRnRRnRR", "#RnRRnRRnRRnRRnRRnRR", "#RnRRnRRnRRnRRnRRnRR",
                  "#RnRRnRRnRRnRRnRRnRR",  // 27
                  "#RRRRRRRRRRRRRRRRRRR",
                  "#RRRRRRRRRRRRRRRRRRR",  // 29: line 2's cell ends
                  "#RRRRRRRRRRRRRRRRRR#", "#RRRRRRRRRRRRRRRRRR#",
                  "#RRRRRRRRRRRRRRRRRRR",  // 32: line 3
                  "#RRRRRRRRRRRRRRRRRRR",
                  "#RnRRnRRnRRnRRnRRnRR",  // 34
                  "#RnRRnRRnRRnRRnRRnRR", "#RnRRnRRnRRnRRnRRnRR", "#RnRRnRRnRRnRRnRRnRR", "#RnRRnRRnRRnRRnRRnRR",
                  "#RnRRnRRnRRnRRnRRnRR", "#RnRRnRRnRRnRRnRRnRR", "#RnRRnRRnRRnRRnRRnRR",
                  "#RnRRnRRnRRnRRnRRnRR",  // 42
                  "#RRRRRRRRRRRRRRRRRRR",
                  "#RRRRRRRRRRRRRRRRRRR",  // 44: line 3's cell ends
                  "#RRRRRRRRRRRRRRRRRR#", "#RRRRRRRRRRRRRRRRRR#",
                  "####################",  // 47
              }));
}

TEST(HoleTile, ATextCellBeyondTheBottomIsCutThereAndCoversTheFrame) {
    const Raster tile = PaintTile(20, 40);
    // Line 3's cell (y = 32..44) is cut at y = 39, the bottom frame row.
    EXPECT_EQ(ToAscii(tile).substr(39 * 21), "##nRRnRRnRRnRRnRRnRR\n");
}

TEST(HoleTile, CellSized128x96HasABlackFrameAndARedMarginBeforeTheText) {
    const Raster tile = PaintTile(128, 96);
    ASSERT_EQ(tile.Width(), 128);
    ASSERT_EQ(tile.Height(), 96);
    // The whole frame can be expected black here because no text reaches it: the longest line ends
    // at x = 34 and the lowest cell at y = 44.
    for (std::int32_t y = 0; y < 96; ++y) {
        EXPECT_EQ(tile.At(0, y), clBlack) << y;
        EXPECT_EQ(tile.At(127, y), clBlack) << y;
    }
    for (std::int32_t x = 0; x < 128; ++x) {
        EXPECT_EQ(tile.At(x, 0), clBlack) << x;
        EXPECT_EQ(tile.At(x, 95), clBlack) << x;
    }
    // Red directly inside the frame shows that the frame is one pixel thick and that the text,
    // starting at 2, leaves a one-pixel margin.
    for (std::int32_t i = 1; i <= 94; ++i) EXPECT_EQ(tile.At(1, i), clRed) << "column 1, row " << i;
    for (std::int32_t i = 1; i <= 126; ++i) EXPECT_EQ(tile.At(i, 1), clRed) << "row 1, column " << i;
    EXPECT_EQ(tile.At(126, 94), clRed);
    // The first ink of each line, one pixel inside its cell's top-left corner.
    EXPECT_EQ(tile.At(2, 4), clNavy);
    // The second column tells the weights apart, since the fake inks it only from weight 700 up.
    EXPECT_EQ(tile.At(3, 4), clNavy) << "line 1 is bold";
    EXPECT_EQ(tile.At(2, 19), clNavy);
    EXPECT_EQ(tile.At(3, 19), clRed) << "line 2 is regular";
    EXPECT_EQ(tile.At(2, 34), clNavy);
    EXPECT_EQ(tile.At(3, 34), clRed) << "line 3 is regular";
}

struct PlacesCase {
    std::int32_t dpi;
    std::array<board::TextPlace, 3> places;
};
void PrintTo(const PlacesCase& c, std::ostream* os) { *os << c.dpi << "dpi"; }

class TextPlacesForDpi : public ::testing::TestWithParam<PlacesCase> {};

TEST_P(TextPlacesForDpi, AreThe96DpiPlacesScaledAndRoundedAsMulDiv) {
    EXPECT_EQ(board::HoleTextPlaces(GetParam().dpi), GetParam().places);
}

// Each coordinate is the 96 dpi value times dpi / 96. At 72 dpi, 2 becomes 1.5 and rounds to 2,
// and 17 becomes 12.75 and rounds to 13; at 120 dpi, 21.25 rounds down to 21.
INSTANTIATE_TEST_SUITE_P(Dpis, TextPlacesForDpi,
                         ::testing::Values(PlacesCase{96, {{{2, 2}, {2, 17}, {2, 32}}}},
                                           PlacesCase{72, {{{2, 2}, {2, 13}, {2, 24}}}},   // 1.5 rounds up
                                           PlacesCase{120, {{{3, 3}, {3, 21}, {3, 40}}}},  // 2.5, 21.25
                                           PlacesCase{144, {{{3, 3}, {3, 26}, {3, 48}}}},  // 25.5 rounds up
                                           PlacesCase{192, {{{4, 4}, {4, 34}, {4, 64}}}}));

// The fake's cell is the font's height and 2, its ink the cell's rows 2 to
// 3 from the bottom. Above 96 dpi the lines stand far enough apart that no
// later line's red background covers the last row of ink of the line above.
TEST(HoleTile, AtHigherDpiEveryLineKeepsAllOfItsInk) {
    for (const std::int32_t dpi : {120, 144, 192}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        const Raster tile = PaintTile(128, 96, dpi);
        const std::int32_t cell = FakeFont::CellHeight(board::TileFontHeight(dpi));
        for (const board::TextPlace& at : board::HoleTextPlaces(dpi)) {
            EXPECT_EQ(tile.At(at.X, at.Y + 1), clRed) << "above the ink at y " << at.Y;
            EXPECT_EQ(tile.At(at.X, at.Y + 2), clNavy) << "first row of ink at y " << at.Y + 2;
            EXPECT_EQ(tile.At(at.X, at.Y + cell - 3), clNavy) << "last row of ink at y " << at.Y + cell - 3;
            EXPECT_EQ(tile.At(at.X, at.Y + cell - 2), clRed) << "below the ink at y " << at.Y + cell - 2;
        }
    }
}

// The name becomes the test's suffix, so it must be unique and made of letters, digits or
// underscores.
struct TinyTileCase {
    const char* name;
    std::int32_t width, height;
    std::vector<std::string> picture;
};

class TinyHoleTile : public ::testing::TestWithParam<TinyTileCase> {};

TEST_P(TinyHoleTile, PaintsOnlyInsideTheTile) {
    const TinyTileCase& c = GetParam();
    Board board;
    board.TileWidth = c.width;
    board.TileHeight = c.height;
    GuardedRaster blank(c.width, c.height);
    FakeFont font;
    // The raster is moved away, but the guard object shares ownership of the buffer, so the border
    // can still be checked afterwards. The picture has to be read from the board.
    board::PaintHoleBitmap(board, std::move(blank.raster), font, 96);
    // The raster starts out white, so a pixel left unpainted would show as '.', which no expected
    // picture contains.
    EXPECT_EQ(ToAscii(board.HoleBitmap), Lines(c.picture));
    EXPECT_TRUE(blank.GuardIntact());
}

// ToAscii writes a newline for each row even at width 0, so the empty picture for 0 x 5 also
// requires the resulting raster to report no rows. In the 3 x 3 and 5 x 3 tiles only the text
// cell's red background shows, as ink would not start before row 4.
INSTANTIATE_TEST_SUITE_P(Sizes, TinyHoleTile,
                         ::testing::Values(TinyTileCase{"Empty", 0, 0, {}}, TinyTileCase{"NoWidth", 0, 5, {}},
                                           TinyTileCase{"OnePixel", 1, 1, {"#"}},
                                           TinyTileCase{"TwoWide", 2, 3, {"##", "##", "##"}},
                                           // The text cell at (2, 2) covers the bottom-right frame.
                                           TinyTileCase{"ThreeByThree", 3, 3, {"###", "#R#", "##R"}},
                                           TinyTileCase{"FiveByThree", 5, 3, {"#####", "#RRR#", "##RRR"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace board_test
