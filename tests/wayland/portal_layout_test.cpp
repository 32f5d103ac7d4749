// Where the primary output lies in the portal's picture of every output.
#include "shell/wayland/portal_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/named_case.h"

namespace wayland {
namespace {

using test_support::PrintTo;

struct LayoutCase {
    const char* name;
    std::vector<OutputPlace> outputs;  // the primary first
    std::int32_t pictureWidth, pictureHeight;
    std::optional<PictureCut> expected;
};

class PrimaryInPictureTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PrimaryInPictureTest, CutsThePrimaryAtItsPlaceInThePicturesPixels) {
    const LayoutCase& c = GetParam();
    EXPECT_EQ(PrimaryInPicture(c.outputs, 0, c.pictureWidth, c.pictureHeight), c.expected);
}

constexpr OutputPlace At(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t scale = 1,
                         std::int32_t logicalWidth = 0, std::int32_t logicalHeight = 0) {
    return {x, y, w, h, scale, logicalWidth, logicalHeight};
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PrimaryInPictureTest,
    ::testing::Values(
        LayoutCase{"OneOutput", {At(0, 0, 1024, 768)}, 1024, 768, PictureCut{0, 0, 1}},
        LayoutCase{"OneOutputAtScale2", {At(0, 0, 2048, 1536, 2)}, 2048, 1536, PictureCut{0, 0, 1}},
        // A picture smaller than the output, or one claiming a huge size.
        LayoutCase{"SmallerThanTheOutput", {At(0, 0, 1024, 768)}, 512, 384, std::nullopt},
        LayoutCase{"FarLargerThanTheOutputs", {At(0, 0, 1024, 768)}, 40000, 40000, std::nullopt},
        // Whole multiples of the layout beyond every output's scale: a small
        // file of black rows that would take seconds to decode.
        LayoutCase{"FortyTimesAnOutputAtScale1", {At(0, 0, 1024, 768)}, 40960, 30720, std::nullopt},
        LayoutCase{"ThriceALayoutWhoseLargestScaleIs2",
                   {At(0, 0, 2048, 1536, 2), At(1024, 0, 1024, 768, 1)},
                   6144,
                   2304,
                   std::nullopt},
        // An output turned a quarter, whose picture came unturned.
        LayoutCase{"TurnedOutputPictureUnturned", {At(0, 0, 768, 1024)}, 1024, 768, std::nullopt},
        LayoutCase{
            "TurnedOutputBesideAnother", {At(0, 0, 768, 1024), At(768, 0, 1024, 768)}, 1792, 1024, PictureCut{0, 0, 1}},
        LayoutCase{
            "PrimaryRightOfAnother", {At(1024, 0, 1024, 768), At(0, 0, 1024, 768)}, 2048, 768, PictureCut{1024, 0, 1}},
        LayoutCase{
            "PrimaryBelowAnother", {At(0, 1024, 1024, 768), At(0, 0, 1280, 1024)}, 1280, 1792, PictureCut{0, 1024, 1}},
        LayoutCase{"PrimaryAtTheOriginOthersLeftAndAbove",
                   {At(0, 0, 800, 600), At(-1024, 0, 1024, 768), At(0, -480, 640, 480)},
                   1824,
                   1248,
                   PictureCut{1024, 480, 1}},
        // Physical layout (GNOME's usual one): positions in physical pixels, one picture pixel each.
        LayoutCase{"PhysicalScale2PrimaryLeftOfScale1",
                   {At(0, 0, 2048, 1536, 2), At(2048, 0, 1024, 768, 1)},
                   3072,
                   1536,
                   PictureCut{0, 0, 1}},
        LayoutCase{"PhysicalScale1PrimaryRightOfScale2",
                   {At(2048, 0, 1024, 768, 1), At(0, 0, 2048, 1536, 2)},
                   3072,
                   1536,
                   PictureCut{2048, 0, 1}},
        // Logical layout: logical positions, the picture drawn at the highest scale.
        LayoutCase{"LogicalScale2PrimaryLeftOfScale1",
                   {At(0, 0, 2048, 1536, 2), At(1024, 0, 1024, 768, 1)},
                   4096,
                   1536,
                   PictureCut{0, 0, 1}},
        LayoutCase{"LogicalScale2PrimaryRightOfScale1",
                   {At(1024, 0, 2048, 1536, 2), At(0, 0, 1024, 768, 1)},
                   4096,
                   1536,
                   PictureCut{2048, 0, 1}},
        LayoutCase{"LogicalScale1PrimaryDrawnTwiceAsDense",
                   {At(1024, 0, 1024, 768, 1), At(0, 0, 2048, 1536, 2)},
                   4096,
                   1536,
                   PictureCut{2048, 0, 2}},
        LayoutCase{"LogicalTwoOutputsAtScale2",
                   {At(1024, 0, 2048, 1536, 2), At(0, 0, 2048, 1536, 2)},
                   4096,
                   1536,
                   PictureCut{2048, 0, 1}},
        // sway at 1.5 says 2 on wl_output: the output's logical size is
        // xdg-output's 916 x 514, not its mode over 2, and the picture is
        // drawn at 2.
        LayoutCase{"LogicalPrimaryLeftOfAFractionalScale",
                   {At(0, 0, 1024, 768, 1), At(1024, 0, 1374, 771, 2, 916, 514)},
                   3880,
                   1536,
                   PictureCut{0, 0, 2}},
        LayoutCase{"LogicalPrimaryBelowAWiderFractionalScale",
                   {At(0, 720, 1024, 768, 1), At(0, 0, 1920, 1080, 2, 1280, 720)},
                   2560,
                   2976,
                   PictureCut{0, 1440, 2}},
        // The picture drawn at scale 1 holds a scale-2 primary at half its size.
        LayoutCase{"LogicalPictureBelowThePrimarysScale",
                   {At(0, 0, 2048, 1536, 2), At(1024, 0, 1024, 768, 1)},
                   2048,
                   768,
                   std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wayland
