/*
 * Renders the tile's texts through FreeType and checks the resulting masks: cell height, width,
 * ink and baseline. The rules that must hold for whatever font is found run twice, once with the
 * system's fonts and once with the sans fallback alone. Tests that compare exact strikes and
 * pixels need the bitmap fonts and are skipped where those are missing. The remaining ones take
 * the fonts away step by step, down to no face at all, where a mask must still have a usable size.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "board/hole_tile.h"
#include "shell/linux/freetype_renderer.h"
#include "text_test_support.h"

namespace {

using linux_desktop::FontSources;
using linux_desktop::FreeTypeRenderer;
using text_test::HasInk;
using text_test::InkPicture;
using text_test::Lines;

// A negative height asks for the character height without the leading above it. With the bitmap
// strikes, -11 gives a 13 px cell (11 + 2) and -13 a 16 px cell (13 + 3).
constexpr std::int32_t Height96Dpi = -11;
constexpr std::int32_t Height120Dpi = -13;
constexpr board::FontSpec Regular96{.Height = Height96Dpi, .Weight = board::FontWeightNormal};
constexpr board::FontSpec Bold96{.Height = Height96Dpi, .Weight = board::FontWeightBold};
constexpr std::string_view TileTexts[] = {board::HoleText1, board::HoleText2, board::HoleText3};

// The same rules hold for the bitmap face (where installed) and for the sans fallback alone.
struct Sources {
    const char* Name;
    // A function instead of a finished value, so the fonts are looked up when a test builds its
    // renderer and not during static initialisation.
    FontSources (*Make)();
};

// No directories to search for bitmap faces, but the sans fallback allowed.
FontSources SansOnly() { return FontSources{{}, true}; }

const Sources BothSources[] = {
    {"System", &FontSources::System},
    {"SansOnly", &SansOnly},
};

// Prints the source's name in failure messages in place of two raw pointers.
void PrintTo(const Sources& sources, std::ostream* os) { *os << sources.Name; }

class AnyFace : public testing::TestWithParam<Sources> {
protected:
    // gtest sets the parameter before it constructs the fixture, so GetParam() already works in
    // this initialiser. Each test gets a renderer of its own.
    FreeTypeRenderer renderer{GetParam().Make()};
};

INSTANTIATE_TEST_SUITE_P(Faces, AnyFace, testing::ValuesIn(BothSources),
                         [](const testing::TestParamInfo<Sources>& info) { return std::string(info.param.Name); });

TEST_P(AnyFace, FindsARealFace) { EXPECT_NE(renderer.FaceDescription(Regular96), "none"); }

TEST_P(AnyFace, CellIs13PxHighAt96DpiAndTallerThanTheLineSpacingAt120) {
    for (std::string_view text : TileTexts) {
        // Adds the text to any failure message in this round, since the expectations themselves do
        // not say which of the three was rendered.
        SCOPED_TRACE(std::string(text));
        EXPECT_EQ(renderer.Render(text, Regular96).Height, 13);
        EXPECT_EQ(renderer.Render(text, Bold96).Height, 13);
        // The tile's lines are 15 px apart: a taller cell makes them overlap.
        EXPECT_GT(renderer.Render(text, {.Height = Height120Dpi}).Height, 15);
    }
}

TEST_P(AnyFace, BoldWidensEveryAdvanceByOnePixel) {
    for (std::string_view text : TileTexts) {
        SCOPED_TRACE(std::string(text));
        const auto regular = renderer.Render(text, Regular96);
        const auto bold = renderer.Render(text, Bold96);
        // More than one pixel per character on average; otherwise the comparison below could hold
        // for glyphs that have collapsed.
        EXPECT_GT(regular.Width, std::int32_t(text.size()));
        // One extra pixel per character: "Ubrik" is 25 px wide in regular and 30 px in bold in the
        // pictures further down.
        EXPECT_EQ(bold.Width, regular.Width + std::int32_t(text.size()));
    }
}

// Ink, with the top row left for the leading and the bottom row for the
// descent: glyphs neither cut off nor moved off their baseline.
TEST_P(AnyFace, GlyphsSitInsideTheCell) {
    for (const auto& font : {Regular96, Bold96}) {
        for (std::string_view text : TileTexts) {
            SCOPED_TRACE(std::string(text) + (font.Weight == Bold96.Weight ? " bold" : ""));
            const auto mask = renderer.Render(text, font);
            // Has to come first, because a blank mask would pass the two edge checks below without
            // proving anything.
            ASSERT_TRUE(HasInk(mask));
            for (std::int32_t x = 0; x < mask.Width; ++x) {
                EXPECT_FALSE(mask.InkAt(x, 0)) << "x " << x;
                EXPECT_FALSE(mask.InkAt(x, mask.Height - 1)) << "x " << x;
            }
        }
    }
}

TEST_P(AnyFace, TextOutChangesOnlyTheCell) {
    const auto mask = renderer.Render(board::HoleText3, Regular96);
    // Ten spare pixels each way. With the text at (4, 5) a margin is left on all four sides, so
    // drawing outside the cell in any direction hits white.
    board::Raster raster(mask.Width + 10, mask.Height + 10, board::clWhite);
    // The brush colour fills the cell behind the glyphs, so inside it a pixel is either red or
    // navy and no white may remain.
    raster.BrushColor = board::clRed;
    raster.TextOut(4, 5, mask, board::clNavy);
    const board::Rect cell{4, 5, 4 + mask.Width, 5 + mask.Height};
    int navy = 0;
    for (std::int32_t y = 0; y < raster.Height(); ++y)
        for (std::int32_t x = 0; x < raster.Width(); ++x) {
            const bool inside = x >= cell.Left && x < cell.Right && y >= cell.Top && y < cell.Bottom;
            const board::Pixel p = raster.At(x, y);
            if (inside) {
                EXPECT_TRUE(p == board::clRed || p == board::clNavy) << x << "," << y;
            } else {
                EXPECT_EQ(p, board::clWhite) << x << "," << y;
            }
            // The comparison adds 1 for each navy pixel. The total guards against a cell that was
            // filled but got no glyphs.
            navy += p == board::clNavy;
        }
    EXPECT_GT(navy, 0);
}

// --- the bitmap face of fonts-wine ------------------------------------------------

class BitmapFace : public testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test body from running. The renderer member is built before
        // this point, so its construction has to work without the fonts too.
        if (!text_test::BitmapFacesInstalled()) GTEST_SKIP() << "fonts-wine is not installed";
    }
    FreeTypeRenderer renderer;
};

TEST_F(BitmapFace, ChoosesTheStrikeMadeForTheScreenResolution) {
    struct Case {
        std::int32_t Height;
        const char* Face;
    };
    // At -13 sserife.fon's 16-px strike matches too; the 120-dpi file's is the one meant for that screen.
    const Case cases[] = {
        {Height96Dpi, "sserife.fon #0 13px ascent 11 leading 2 96dpi"},
        {Height120Dpi, "sseriff.fon #0 16px ascent 13 leading 3 120dpi"},
        {-10, "sserife.fon #0 13px ascent 11 leading 2 96dpi"},  // no exact match: the nearest
        {-16, "sseriff.fon #1 20px ascent 16 leading 4 120dpi"},
        {-40, "sseriff.fon #1 20px ascent 16 leading 4 120dpi"},
    };
    // A strike matches when its cell height less its leading equals the wanted height: 16 - 3 = 13
    // for -13 and 20 - 4 = 16 for -16. For -40 nothing comes close, so the tallest strike is taken
    // unscaled.
    for (const auto& c : cases) EXPECT_EQ(renderer.FaceDescription({.Height = c.Height}), c.Face) << c.Height;
}

// The 96-dpi glyphs exactly: the charmap, the baseline at the ascent and the
// monochrome bits all show here, and bold is the regular glyphs drawn twice.
TEST_F(BitmapFace, DrawsTheStrikesGlyphsOnTheirBaseline) {
    // An 'n' is ink and a dot is none. With an ascent of 11 the letters stand on row 10, counted
    // from 0, and the last two rows are left for descenders.
    EXPECT_EQ(InkPicture(renderer.Render("Ubrik", Regular96)), Lines({
                                                                   ".........................",
                                                                   ".........................",
                                                                   ".n....n..n........n.n....",
                                                                   ".n....n..n..........n....",
                                                                   ".n....n..n..........n....",
                                                                   ".n....n..nnnn..nn.n.n...n",
                                                                   ".n....n..n...n.n..n.n..n.",
                                                                   ".n....n..n...n.n..n.n.n..",
                                                                   ".n....n..n...n.n..n.nnn..",
                                                                   ".n....n..n...n.n..n.n..n.",
                                                                   "..nnnn...nnnn..n..n.n...n",
                                                                   ".........................",
                                                                   ".........................",
                                                               }));
    // Each glyph is drawn a second time one pixel to the right, so a stem "n" becomes "nn" and the
    // k's "n...n" becomes "nn..nn". The advance grows by that pixel as well, which keeps the gaps
    // between letters.
    EXPECT_EQ(InkPicture(renderer.Render("Ubrik", Bold96)), Lines({
                                                                "..............................",
                                                                "..............................",
                                                                ".nn...nn..nn.........nn.nn....",
                                                                ".nn...nn..nn............nn....",
                                                                ".nn...nn..nn............nn....",
                                                                ".nn...nn..nnnnn..nnn.nn.nn..nn",
                                                                ".nn...nn..nn..nn.nn..nn.nn.nn.",
                                                                ".nn...nn..nn..nn.nn..nn.nnnn..",
                                                                ".nn...nn..nn..nn.nn..nn.nnnn..",
                                                                ".nn...nn..nn..nn.nn..nn.nn.nn.",
                                                                "..nnnnn...nnnnn..nn..nn.nn..nn",
                                                                "..............................",
                                                                "..............................",
                                                            }));
}

// --- without the bitmap face ------------------------------------------------------

TEST(FallbackFace, StandsInWhereNoBitmapFaceIsFound) {
    // A directory that does not exist must count as one without fonts and lead on to the fallback,
    // not to an error.
    FreeTypeRenderer renderer(FontSources{{"no-such-font-directory"}, true});
    // Looks for a part of the description, because the rest can differ with the sans font
    // installed.
    EXPECT_NE(renderer.FaceDescription(Regular96).find("outline 11px cell 13"), std::string::npos)
        << renderer.FaceDescription(Regular96);
    EXPECT_TRUE(HasInk(renderer.Render(board::HoleText2, Regular96)));
}

// No face at all: blank cells of the right height, wider for longer texts, and no crash.
TEST(NoFace, GivesBlankCellsOfTheFontsCellHeight) {
    // Neither directories nor fallback, so no face can be found on any machine, whatever is
    // installed there.
    FreeTypeRenderer renderer(FontSources{{}, false});
    EXPECT_EQ(renderer.FaceDescription(Regular96), "none");
    const auto shorter = renderer.Render(board::HoleText1, Regular96);
    const auto longer = renderer.Render(board::HoleText3, Regular96);
    EXPECT_EQ(shorter.Height, 13);
    // The cell heights without a face, 13 and 16, equal those of the bitmap strikes for the same
    // requests, so the tile's layout keeps its line positions.
    EXPECT_EQ(renderer.Render(board::HoleText1, {.Height = Height120Dpi}).Height, 16);
    EXPECT_GT(longer.Width, shorter.Width);
    EXPECT_FALSE(HasInk(longer));
}

// Heights the tile never asks for still give a usable cell, whatever face there is.
TEST_P(AnyFace, OddHeightsAndTextsGiveUsableCells) {
    struct Case {
        std::int32_t Height;
        std::string_view Text;
    };
    // Zero, tiny, positive and huge heights, then an empty text, then control bytes and bytes
    // above 0x7F that do not form valid UTF-8.
    const Case cases[] = {{0, "Ubrik"},     {-1, "Ubrik"}, {13, "Ubrik"},
                          {-300, "Kelmoa"}, {-11, ""},     {-11, "\x01\x7f\xff\xe9"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Height);
        const auto mask = renderer.Render(c.Text, {.Height = c.Height});
        EXPECT_GT(mask.Height, 0);
        EXPECT_GE(mask.Width, 0);
        // Must hold for the empty text too, so a caller can use the ink pointer without looking at
        // the width first.
        ASSERT_NE(mask.Ink, nullptr);
        // An empty text takes no width but keeps its cell height, as the check for a height above
        // 0 applies to it as well.
        if (c.Text.empty()) {
            EXPECT_EQ(mask.Width, 0);
        }
    }
}

}  // namespace
