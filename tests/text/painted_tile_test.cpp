// The hole tile painted through the FreeType renderer, as the program paints it.
#include <gtest/gtest.h>

#include <string>

#include "board/hole_tile.h"
#include "shell/linux/freetype_renderer.h"
#include "text_test_support.h"

namespace {

using text_test::Lines;
using text_test::TilePicture;

constexpr std::int32_t TileWidth = 128;
constexpr std::int32_t TileHeight = 96;

struct Line {
    std::string_view Text;
    std::int32_t Top;
    std::int32_t Weight;
};
constexpr Line TileLines[] = {{board::HoleText1, 2, board::FontWeightBold},
                              {board::HoleText2, 17, board::FontWeightNormal},
                              {board::HoleText3, 32, board::FontWeightNormal}};
constexpr std::int32_t TextLeft = 2;

class PaintedTile : public testing::TestWithParam<std::int32_t> {
protected:
    void SetUp() override {
        board.TileWidth = TileWidth;
        board.TileHeight = TileHeight;
        board::PaintHoleBitmap(board, board::Raster(TileWidth, TileHeight), renderer, GetParam());
    }
    board::FontSpec Font(const Line& line) const {
        return {.Height = board::TileFontHeight(GetParam()), .Weight = line.Weight};
    }
    board::Rect Cell(const Line& line) {
        const auto mask = renderer.Render(line.Text, Font(line));
        return {TextLeft, line.Top, TextLeft + mask.Width, line.Top + mask.Height};
    }
    const board::Raster& Tile() const { return board.HoleBitmap; }

    linux_desktop::FreeTypeRenderer renderer;
    board::Board board;
};

INSTANTIATE_TEST_SUITE_P(Dpi, PaintedTile, testing::Values(96, 120),
                         [](const testing::TestParamInfo<std::int32_t>& info) {
                             return std::to_string(info.param) + "dpi";
                         });

TEST_P(PaintedTile, FrameIsBlackAndInsideRedWithNavyTextOnlyInTheTextCells) {
    ASSERT_EQ(Tile().Width(), TileWidth);
    ASSERT_EQ(Tile().Height(), TileHeight);
    const board::Rect cells[] = {Cell(TileLines[0]), Cell(TileLines[1]), Cell(TileLines[2])};
    int navy = 0;
    for (std::int32_t y = 0; y < TileHeight; ++y)
        for (std::int32_t x = 0; x < TileWidth; ++x) {
            const board::Pixel p = Tile().At(x, y);
            if (x == 0 || y == 0 || x == TileWidth - 1 || y == TileHeight - 1) {
                EXPECT_EQ(p, board::clBlack) << x << "," << y;
                continue;
            }
            bool inCell = false;
            for (const auto& c : cells) inCell |= x >= c.Left && x < c.Right && y >= c.Top && y < c.Bottom;
            if (p == board::clNavy) {
                EXPECT_TRUE(inCell) << "ink outside the text cells at " << x << "," << y;
                ++navy;
            } else {
                EXPECT_EQ(p, board::clRed) << x << "," << y;
            }
        }
    EXPECT_EQ(Tile().At(1, 1), board::clRed);
    EXPECT_EQ(Tile().At(TileWidth - 2, TileHeight - 2), board::clRed);
    EXPECT_GT(navy, 0);
}

// Each line shows exactly its own glyphs, in its weight, at its place; where
// a later line's cell overlaps an earlier one, the later line shows.
TEST_P(PaintedTile, EachLineShowsItsOwnGlyphsAtItsPlaceAndLaterLinesCoverEarlierOnes) {
    for (std::size_t i = 0; i < std::size(TileLines); ++i) {
        const Line& line = TileLines[i];
        SCOPED_TRACE(std::string(line.Text));
        const auto mask = renderer.Render(line.Text, Font(line));
        const std::int32_t coveredFrom = i + 1 < std::size(TileLines) ? TileLines[i + 1].Top : TileHeight;
        for (std::int32_t y = 0; y < mask.Height && line.Top + y < coveredFrom; ++y)
            for (std::int32_t x = 0; x < mask.Width; ++x)
                ASSERT_EQ(Tile().At(TextLeft + x, line.Top + y), mask.InkAt(x, y) ? board::clNavy : board::clRed)
                    << "cell pixel " << x << "," << y;
    }
}

TEST_P(PaintedTile, CellsOverlapOnlyAboveTheDesignResolution) {
    const board::Rect first = Cell(TileLines[0]);
    const board::Rect second = Cell(TileLines[1]);
    const board::Rect third = Cell(TileLines[2]);
    if (GetParam() == 96) {
        EXPECT_EQ(first.Bottom, 15);
        EXPECT_EQ(second.Bottom, 30);
        EXPECT_EQ(third.Bottom, 45);
        // The two rows between the cells are untouched red.
        for (std::int32_t y : {15, 16, 30, 31})
            for (std::int32_t x = 1; x < TileWidth - 1; ++x) ASSERT_EQ(Tile().At(x, y), board::clRed) << x << "," << y;
    } else {
        EXPECT_GT(first.Bottom, second.Top);
        EXPECT_GT(second.Bottom, third.Top);
    }
}

// The whole top-left of the tile at 96 dpi with fonts-wine's face: frame,
// the red margin, the three lines at y = 2, 17 and 32, only the first bold.
TEST(PaintedTileWithBitmapFace, LooksLikeThis) {
    if (!text_test::BitmapFacesInstalled()) GTEST_SKIP() << "fonts-wine is not installed";
    linux_desktop::FreeTypeRenderer renderer;
    board::Board board;
    board.TileWidth = TileWidth;
    board.TileHeight = TileHeight;
    board::PaintHoleBitmap(board, board::Raster(TileWidth, TileHeight), renderer, 96);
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
