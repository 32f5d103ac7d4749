/*
 * Adds rectangles to a region and checks the list it keeps: separate areas stay separate, covered
 * or empty ones vanish, and a long list is merged without losing any marked pixel.
 */
#include <gtest/gtest.h>

#include "shell/region.h"

namespace {

using board::Rect;

TEST(Region, KeepsFarApartCellsApartAndDropsWhatIsCovered) {
    shell::Region region;
    region.Add({0, 0, 10, 10});
    region.Add({90, 0, 100, 10});  // a wrap from the last column to the first
    region.Add({2, 2, 5, 5});      // inside the first: adds nothing
    region.Add({0, 0, 0, 5});      // empty: adds nothing
    EXPECT_EQ(std::vector<Rect>(region.Rects().begin(), region.Rects().end()),
              (std::vector<Rect>{{0, 0, 10, 10}, {90, 0, 100, 10}}));
    region.Add({0, 0, 100, 10});  // covers both
    EXPECT_EQ(std::vector<Rect>(region.Rects().begin(), region.Rects().end()), (std::vector<Rect>{{0, 0, 100, 10}}));
}

TEST(Region, ManyMarksMergeIntoOneAreaHoldingThemAll) {
    shell::Region region;
    // Marks on a diagonal with a one-pixel gap, such as {0, 0, 2, 1} and {3, 1, 5, 2}: none covers
    // another, so the limit of 16 can be kept only by merging.
    for (int i = 0; i < 40; ++i) region.Add({i * 3, i, i * 3 + 2, i + 1});
    EXPECT_LE(region.Rects().size(), 16u);
    for (int i = 0; i < 40; ++i) {
        bool covered = false;
        for (const auto& r : region.Rects()) covered |= board::Contains(r, {i * 3, i, i * 3 + 2, i + 1});
        EXPECT_TRUE(covered) << i;
    }
}

}  // namespace
