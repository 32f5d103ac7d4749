// The icon's design against the program's own icon, and how it holds up at
// the sizes it is drawn at.
#include "tools/icon_design.h"

#include <gtest/gtest.h>

#include "shell/icon_picture.h"
#include "tools/icon_sizes.h"

namespace {

using Pixels = std::vector<std::uint32_t>;

std::uint32_t At(const Pixels& pixels, std::int32_t size, std::int32_t x, std::int32_t y) {
    return pixels[std::size_t(y) * std::size_t(size) + std::size_t(x)];
}

// The runs of equal colour along one row: colour and length.
std::vector<std::pair<std::uint32_t, std::int32_t>> RunsAlongRow(const Pixels& pixels, std::int32_t size,
                                                                 std::int32_t y) {
    std::vector<std::pair<std::uint32_t, std::int32_t>> runs;
    for (std::int32_t x = 0; x < size; ++x) {
        const std::uint32_t colour = At(pixels, size, x, y);
        if (runs.empty() || runs.back().first != colour) runs.push_back({colour, 1});
        else ++runs.back().second;
    }
    return runs;
}

TEST(IconDesign, DrawnAt32PixelsIsTheProgramsOwnIcon) {
    const Pixels pixels = tools::DrawIconDesign(shell::IconSize);
    for (std::int32_t y = 0; y < shell::IconSize; ++y)
        for (std::int32_t x = 0; x < shell::IconSize; ++x)
            ASSERT_EQ(At(pixels, shell::IconSize, x, y), shell::IconPixel(x, y)) << "at (" << x << ", " << y << ")";
}

TEST(IconDesign, WholeMultiplesOf32AreTheIconWithBiggerPixels) {
    for (const std::int32_t size : {64, 128, 256}) {
        const Pixels pixels = tools::DrawIconDesign(size);
        const std::int32_t factor = size / shell::IconSize;
        for (std::int32_t y = 0; y < size; ++y)
            for (std::int32_t x = 0; x < size; ++x)
                ASSERT_EQ(At(pixels, size, x, y), shell::IconPixel(x / factor, y / factor))
                    << size << " px at (" << x << ", " << y << ")";
    }
}

// Through the middle row of cells every size shows the field, the red hole
// tile and the sky between four grid lines of one width; the three cells
// differ in width by the design's one unit and a pixel of rounding at each
// end at most, and no colour is blended.
TEST(IconDesign, EverySizeKeepsItsGridLinesAndCells) {
    constexpr std::uint32_t Black = 0x000000, Field = 0x00FF00, Hole = 0xFF0000, Sky = 0x0000FF;
    for (const std::int32_t size : tools::IconThemeSizes) {
        SCOPED_TRACE(std::to_string(size) + " px");
        const Pixels pixels = tools::DrawIconDesign(size);
        ASSERT_EQ(pixels.size(), std::size_t(size) * std::size_t(size));
        const std::int32_t middle = tools::SnapIconSpan(19, 20, size).First;  // below the hole tile's text
        const auto runs = RunsAlongRow(pixels, size, middle);
        ASSERT_EQ(runs.size(), 7u);
        const std::uint32_t expected[] = {Black, Field, Black, Hole, Black, Sky, Black};
        for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].first, expected[i]) << "run " << i;
        EXPECT_EQ(runs[0].second, runs[2].second);
        EXPECT_EQ(runs[0].second, runs[4].second);
        EXPECT_EQ(runs[0].second, runs[6].second);
        const auto [narrowest, widest] = std::minmax({runs[1].second, runs[3].second, runs[5].second});
        EXPECT_LE(widest - narrowest, size / tools::IconDesignGrid + 2);

        for (const std::uint32_t colour : pixels) {
            const bool inDesign = std::any_of(tools::IconShapes.begin(), tools::IconShapes.end(),
                                              [&](const tools::IconShape& shape) { return shape.Colour == colour; });
            ASSERT_TRUE(inDesign) << std::hex << colour;
        }
    }
}

// The hole tile keeps three separate lines of text wherever there are
// pixels enough for them.
TEST(IconDesign, TheHoleTilesTextStaysThreeLinesFrom32Pixels) {
    for (const std::int32_t size : {32, 48, 64, 128, 256}) {
        SCOPED_TRACE(std::to_string(size) + " px");
        const Pixels pixels = tools::DrawIconDesign(size);
        const std::int32_t x = tools::SnapIconSpan(13, 14, size).First;
        std::int32_t lines = 0;
        for (std::int32_t y = tools::SnapIconSpan(11, 12, size).First; y < tools::SnapIconSpan(20, 21, size).First; ++y)
            if (At(pixels, size, x, y) == 0x000080 && At(pixels, size, x, y - 1) != 0x000080) ++lines;
        EXPECT_EQ(lines, 3);
    }
}

}  // namespace
