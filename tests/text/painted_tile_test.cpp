// The hole tile painted through the FreeType renderer, as the program paints it.
#include <gtest/gtest.h>

#include <string>

#include "board/hole_tile.h"
#include "shell/linux/freetype_renderer.h"
#include "text_test_support.h"

namespace {

using text_test::Lines;
using text_test::TilePicture;

// Paints the hole tile once for each test through the real FreeType renderer, then reads the
// pixels back and compares them with masks rendered afresh from the same texts and fonts. The
// fixture takes the dpi as its parameter, and its helpers turn a line number into the font and the
// rectangle that line should fill. The tests check colours over the whole tile, then the glyphs of
// each line, then the spacing of the lines. A last test, apart from the fixture, compares the
// top-left corner with a drawn picture where the bitmap face is installed.
constexpr std::int32_t TileWidth = 128;
constexpr std::int32_t TileHeight = 96;

// What tells one line from another: its text and its weight. The height is left out because it
// depends on the dpi and is the same for all three lines.
struct Line {
    std::string_view Text;
    std::int32_t Weight;
};
// The order counts: the same index picks the entry here and the place in HoleTextPlaces, so a line
// moved here would be looked for at another line's place.
constexpr Line TileLines[] = {{board::HoleText1, board::FontWeightBold},
                              {board::HoleText2, board::FontWeightNormal},
                              {board::HoleText3, board::FontWeightNormal}};

// The parameter is the dpi, which sets both the font height and the text places; the tile itself
// stays 128 x 96 at each density.
class PaintedTile : public testing::TestWithParam<std::int32_t> {
protected:
    // Runs before each test body, so every test gets a newly painted board and has only to read
    // it.
    void SetUp() override {
        board.TileWidth = TileWidth;
        board.TileHeight = TileHeight;
        board::PaintHoleBitmap(board, board::Raster(TileWidth, TileHeight), renderer, GetParam());
    }
    // The font expected for a line, built from the dpi and the line's own weight. Cell and the
    // glyph test both take it from here, so the rectangle and the mask compared inside it come
    // from one font.
    board::FontSpec Font(std::size_t line) const {
        return {.Height = board::TileFontHeight(GetParam()), .Weight = TileLines[line].Weight};
    }
    // The rectangle a line fills: its place as the top-left corner and the size of its rendered
    // mask. Right and Bottom lie one past the last pixel; at 96 dpi the first line has Top 2 and
    // Bottom 15, so its mask is 13 rows high, rows 2 to 14.
    board::Rect Cell(std::size_t line) {
        const auto mask = renderer.Render(TileLines[line].Text, Font(line));
        const board::TextPlace at = board::HoleTextPlaces(GetParam())[line];
        return {at.X, at.Y, at.X + mask.Width, at.Y + mask.Height};
    }
    const board::Raster& Tile() const { return board.HoleBitmap; }

    // Paints the tile in SetUp and later renders the masks it is compared with, so both come from
    // the same faces whichever fonts the machine has.
    linux_desktop::FreeTypeRenderer renderer;
    board::Board board;
};

// 96 as designed; 120, 144 and 192 are the densities of scales 1.25, 1.5
// and 2, where the font's cell grows faster than the fixed places would.
INSTANTIATE_TEST_SUITE_P(Dpi, PaintedTile, testing::Values(96, 120, 144, 192),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                             return std::to_string(info.param) + "dpi";
                         });

TEST_P(PaintedTile, FrameIsBlackAndInsideRedWithNavyTextOnlyInTheTextCells) {
    ASSERT_EQ(Tile().Width(), TileWidth);
    ASSERT_EQ(Tile().Height(), TileHeight);
    // Worked out once before the loop, since each call renders its line's text again.
    const board::Rect cells[] = {Cell(0), Cell(1), Cell(2)};
    int navy = 0;
    for (std::int32_t y = 0; y < TileHeight; ++y)
        for (std::int32_t x = 0; x < TileWidth; ++x) {
            const board::Pixel p = Tile().At(x, y);
            // The frame is one pixel thick: columns 0 and 127, rows 0 and 95. These pixels must be
            // black even if a text cell reached them, hence the check before any look at the
            // cells.
            if (x == 0 || y == 0 || x == TileWidth - 1 || y == TileHeight - 1) {
                EXPECT_EQ(p, board::clBlack) << x << "," << y;
                continue;
            }
            bool inCell = false;
            // Half-open like the cells themselves: a pixel at c.Right or c.Bottom is already
            // outside.
            for (const auto& c : cells) inCell |= x >= c.Left && x < c.Right && y >= c.Top && y < c.Bottom;
            // Navy is allowed only within a cell, while red is allowed in a cell too, as the
            // ground between the strokes. Whether the right pixels are navy is left to the glyph
            // test.
            if (p == board::clNavy) {
                EXPECT_TRUE(inCell) << "ink outside the text cells at " << x << "," << y;
                ++navy;
            } else {
                EXPECT_EQ(p, board::clRed) << x << "," << y;
            }
        }
    // The loop would accept navy here if a cell reached this far, so the two inner corners, (1, 1)
    // and (126, 94), are held to red by themselves.
    EXPECT_EQ(Tile().At(1, 1), board::clRed);
    EXPECT_EQ(Tile().At(TileWidth - 2, TileHeight - 2), board::clRed);
    // A tile with no text at all would pass every check in the loop; the count rules that out.
    EXPECT_GT(navy, 0);
}

// Each line shows all of its own glyphs, in its weight, at its place: no
// later line's red covers any row of it.
TEST_P(PaintedTile, EachLineShowsItsOwnGlyphsWholeAtItsPlace) {
    // Index i ties together the text, its font and its place. The assertions below end the whole
    // test at the first wrong pixel rather than print thousands, and the trace names the line it
    // was in.
    for (std::size_t i = 0; i < std::size(TileLines); ++i) {
        SCOPED_TRACE(std::string(TileLines[i].Text));
        const auto mask = renderer.Render(TileLines[i].Text, Font(i));
        // A blank mask would match a plain red cell and prove nothing, so the text must have ink
        // before it is compared.
        ASSERT_TRUE(text_test::HasInk(mask));
        const board::Rect cell = Cell(i);
        // Compares the ground as well as the ink. Ink missing under a later line's red fails, and
        // so does stray navy between the strokes.
        for (std::int32_t y = 0; y < mask.Height; ++y)
            for (std::int32_t x = 0; x < mask.Width; ++x)
                ASSERT_EQ(Tile().At(cell.Left + x, cell.Top + y), mask.InkAt(x, y) ? board::clNavy : board::clRed)
                    << "cell pixel " << x << "," << y;
    }
}

TEST_P(PaintedTile, CellsNeverOverlapAndAt96DpiStandTwoRowsApart) {
    const board::Rect first = Cell(0);
    const board::Rect second = Cell(1);
    const board::Rect third = Cell(2);
    // Bottom is one past the last row, so equal values mean that the cells touch without sharing a
    // row.
    EXPECT_LE(first.Bottom, second.Top);
    EXPECT_LE(second.Bottom, third.Top);
    // Exact rows are expected only at 96 dpi; at the other densities the order of the cells is all
    // that is checked. The cells cover rows 2 to 14, 17 to 29 and 32 to 44, which leaves 15, 16,
    // 30 and 31 free.
    if (GetParam() == 96) {
        EXPECT_EQ(first.Top, 2);
        EXPECT_EQ(first.Bottom, 15);
        EXPECT_EQ(second.Bottom, 30);
        EXPECT_EQ(third.Bottom, 45);
        // The two rows between the cells are untouched red.
        for (std::int32_t y : {15, 16, 30, 31})
            for (std::int32_t x = 1; x < TileWidth - 1; ++x) ASSERT_EQ(Tile().At(x, y), board::clRed) << x << "," << y;
    }
}

// The whole top-left of the tile at 96 dpi with fonts-wine's face: frame,
// the red margin, the three lines at y = 2, 17 and 32, only the first bold.
TEST(PaintedTileWithBitmapFace, LooksLikeThis) {
    // The picture below holds for the strokes of this one face, so without it the test is skipped
    // rather than failed. The fixture's tests above ask for no particular face.
    if (!text_test::BitmapFacesInstalled()) GTEST_SKIP() << "fonts-wine is not installed";
    linux_desktop::FreeTypeRenderer renderer;
    board::Board board;
    board.TileWidth = TileWidth;
    board.TileHeight = TileHeight;
    board::PaintHoleBitmap(board, board::Raster(TileWidth, TileHeight), renderer, 96);
    // The area is left, top, right, bottom with the last two excluded: 62 columns by 47 rows. It
    // takes in the top and left frame but stops short of the right and bottom ones at 127 and 95.
    // A pixel of any fourth colour would show as '?' and fail the comparison.
    EXPECT_EQ(TilePicture(board.HoleBitmap, {0, 0, 62, 47}),
              Lines({
                  "##############################################################",
                  "#.............................................................",
                  "#.............................................................",
                  "#.............................................................",
                  "#..nn...nn..nn.........nn.nn..................................",
                  "#..nn...nn..nn............nn..................................",
                  "#..nn...nn..nn............nn..................................",
                  "#..nn...nn..nnnnn..nnn.nn.nn..nn..............................",
                  "#..nn...nn..nn..nn.nn..nn.nn.nn...............................",
                  "#..nn...nn..nn..nn.nn..nn.nnnn................................",
                  "#..nn...nn..nn..nn.nn..nn.nnnn................................",
                  "#..nn...nn..nn..nn.nn..nn.nn.nn...............................",
                  "#...nnnnn...nnnnn..nn..nn.nn..nn..............................",
                  "#.............................................................",
                  "#.............................................................",
                  "#.............................................................",
                  "#.............................................................",
                  "#.............................................................",
                  "#.............................................................",
                  "#..n....n.......n.............................................",
                  "#..n...n........n.............................................",
                  "#..n..n.........n.............................................",
                  "#..n.n.....nnn..n.nnn.nn...nnn...nnn..........................",
                  "#..nn.....n...n.n.n..n..n.n...n.....n.........................",
                  "#..n.n....nnnnn.n.n..n..n.n...n..nnnn.........................",
                  "#..n..n...n.....n.n..n..n.n...n.n...n.........................",
                  "#..n...n..n...n.n.n..n..n.n...n.n...n.........................",
                  "#..n....n..nnn..n.n..n..n..nnn...nnnn.........................",
                  "#.............................................................",
                  "#.............................................................",
                  "#.............................................................",
                  "#.............................................................",
                  "#.............................................................",
                  "#.............................................................",
                  "#..nnnnn....................n.......n.........n...............",
                  "#..n........................n.......n.........................",
                  "#..n........................n.......n.........................",
                  "#..n.....nn..nnn..n.nn...nnnn..nnn..n.n..n..n.n..nn...nnn.....",
                  "#..nnnn..n......n.nn..n.n...n.n...n.n.n.n.n.n.n.n..n.n...n....",
                  "#..n.....n...nnnn.n...n.n...n.nnnnn.n.n.n.n.n.n..n...nnnnn....",
                  "#..n.....n..n...n.n...n.n...n.n.....n.n.n.n.n.n...n..n........",
                  "#..n.....n..n...n.n...n.n...n.n...n.n..n...n..n.n..n.n...n....",
                  "#..n.....n...nnnn.n...n..nnnn..nnn..n..n...n..n..nn...nnn.....",
                  "#.............................................................",
                  "#.............................................................",
                  "#.............................................................",
                  "#.............................................................",
              }));
}

}  // namespace
