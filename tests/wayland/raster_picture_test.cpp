/*
 * Checks that pictures share pixels cheaply without one's changes showing in another. Fills are
 * kept as an overlay apart from the pixels, so the tests flatten both into a plain raster and
 * compare that with one painted directly from the source screen. Pointer comparisons then show
 * whether pixels were shared or copied, which the flattened look cannot tell.
 */
#include "shell/wayland/raster_picture.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "board/board_test_support.h"
#include "shell/errors.h"

namespace {

using board::Raster;
using board::Rect;
using board_test::UniquePicture;
using wayland::RasterPicture;

// What the picture shows: its pixels with its fills drawn over them, as the
// paint history would copy it.
std::vector<board::Pixel> Look(const RasterPicture& picture) {
    Raster shown(picture.Width(), picture.Height());
    shown.AssignPixels(*picture.Pixels());
    if (picture.Overlay())
        for (const wayland::Fill& f : *picture.Overlay()) shown.FillRect(f.Area, f.Color);
    return board_test::Block(shown, shown.Bounds());
}

// `screen` with `fills` drawn over it, in order.
std::vector<board::Pixel> Painted(const Raster& screen, const std::vector<wayland::Fill>& fills) {
    // Builds the expected look without going through RasterPicture, so a mistake in its overlay
    // cannot hide in both sides of a comparison.
    Raster r(screen.Width(), screen.Height());
    r.AssignPixels(screen);
    for (const wayland::Fill& f : fills) r.FillRect(f.Area, f.Color);
    return board_test::Block(r, r.Bounds());
}

TEST(RasterPicture, CopiesShareThePixelsButNeverEachOthersLaterFills) {
    const Raster screen = UniquePicture(6, 4);
    const auto original = RasterPicture::Upload(screen);
    // Rect holds left, top, right, bottom with the last two exclusive: this is row 1 across all
    // six columns. It is added before the copy, so both pictures must show it.
    const Rect gridLine{0, 1, 6, 2};
    original->AddFills({&gridLine, 1}, board::clBlack);

    const auto copy = original->Copy();
    EXPECT_EQ(copy->Pixels(), original->Pixels()) << "a copy held the screen's pixels a second time";

    const Rect onCopy{1, 0, 3, 4};
    copy->AddFills({&onCopy, 1}, board::clRed);
    const Rect onOriginal{4, 2, 6, 4};
    // Both sides add a fill after the copy, so a list still shared in either direction would show
    // up in one of the looks.
    original->AddFills({&onOriginal, 1}, board::clNavy);

    EXPECT_EQ(Look(*copy), Painted(screen, {{gridLine, board::clBlack}, {onCopy, board::clRed}}));
    EXPECT_EQ(Look(*original), Painted(screen, {{gridLine, board::clBlack}, {onOriginal, board::clNavy}}));
}

TEST(RasterPicture, WritingSharedPixelsWritesACopyOfThemOwnPixelsInPlace) {
    const Raster screen = UniquePicture(5, 3);
    const auto original = RasterPicture::Upload(screen);
    const auto copy = original->Copy();

    copy->OwnPixels().FillRect({0, 0, 5, 3}, board::clRed);
    EXPECT_NE(copy->Pixels(), original->Pixels());
    EXPECT_EQ(Look(*original), board_test::Block(screen, screen.Bounds()));

    // Alone with its pixels now: no copy more.
    const board::Raster* own = copy->Pixels().get();
    // own is a raw pointer, so the test itself adds no owner to the pixels.
    EXPECT_EQ(&copy->OwnPixels(), own);
}

TEST(RasterPicture, FillsAreCutToThePicture) {
    const auto picture = RasterPicture::Create(4, 4);
    // In a 4 x 4 picture the first is cut to its corner {0, 0, 2, 2} and the second to the single
    // pixel {3, 3, 4, 4}. The third starts beyond the right edge and the fourth has no width, so
    // neither is kept.
    const std::vector<Rect> rects = {{-2, -2, 2, 2}, {3, 3, 9, 9}, {5, 0, 8, 4}, {1, 1, 1, 3}};
    picture->AddFills(rects, board::clBlack);
    ASSERT_TRUE(picture->Overlay());
    std::vector<Rect> kept;
    for (const wayland::Fill& f : *picture->Overlay()) kept.push_back(f.Area);
    EXPECT_EQ(kept, (std::vector<Rect>{{0, 0, 2, 2}, {3, 3, 4, 4}}));
}

TEST(RasterPicture, ANewPictureIsWhiteAndOneTooBigFailsWhereItIsAskedFor) {
    const auto picture = RasterPicture::Create(3, 2);
    EXPECT_EQ(Look(*picture), std::vector<board::Pixel>(6, board::clWhite));

    // A negative width gives an empty picture rather than an exception.
    const auto empty = RasterPicture::Create(-3, 2);
    EXPECT_TRUE(empty->IsEmpty());

    // 536870911 x 2 is 1073741822 pixels, a count that still fits in 32 bits, so the refusal
    // cannot depend on that product overflowing.
    EXPECT_THROW(RasterPicture::Create(INT32_MAX / 4, 2), shell::EOutOfResources);
}

TEST(RasterPicture, AnUploadKeepsThePixelsItWasGiven) {
    Raster image = UniquePicture(3, 3);
    // Taken before the source is painted red, so a picture that merely referred to the caller's
    // raster would fail the comparison.
    const std::vector<board::Pixel> before = board_test::Block(image, image.Bounds());
    const auto picture = RasterPicture::Upload(image);
    image.FillRect(image.Bounds(), board::clRed);
    EXPECT_EQ(Look(*picture), before);
}

}  // namespace
