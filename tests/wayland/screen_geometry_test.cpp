// The arithmetic of outputs as people set them up: a copied frame read in
// the orientation the user sees, and the window's buffer scale, viewport
// and density at whole and fractional scales.
#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/wayland/frame_orientation.h"
#include "shell/wayland/screencopy.h"
#include "shell/wayland/surface_scale.h"
#include "tests/named_case.h"

namespace {

using test_support::PrintTo;

// A framebuffer of 3 x 2 pixels numbered 1 2 3 / 4 5 6 row by row, with a
// stride of 4 pixels whose padding must never be read; stored bottom row
// first when `inverted`.
std::vector<std::uint8_t> Frame(bool inverted) {
    std::vector<std::uint8_t> bytes(2 * 16, 0xEE);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x) {
            const std::uint32_t word = 0xFF000000 | (y * 3 + x + 1);
            const std::uint32_t row = inverted ? 1 - y : y;
            std::memcpy(&bytes[row * 16 + x * 4], &word, 4);
        }
    return bytes;
}

struct TransformCase {
    const char* name;
    std::int32_t transform;
    std::int32_t width, height;        // of the seen picture
    std::vector<board::Pixel> wanted;  // the seen picture, row by row
};

class SeenPicture : public testing::TestWithParam<TransformCase> {};

TEST_P(SeenPicture, IsTheFrameTurnedAndMirroredByTheOutputsTransform) {
    const TransformCase& c = GetParam();
    EXPECT_EQ(wayland::SeenSizeOf(c.transform, 3, 2), (wayland::SeenSize{c.width, c.height}));
    for (const bool inverted : {false, true}) {
        const auto bytes = Frame(inverted);
        board::Raster picture(c.width, c.height, board::clWhite);
        ASSERT_TRUE(wayland::ConvertCapturedPixels(bytes.data(), 3, 2, 16, WL_SHM_FORMAT_XRGB8888, inverted,
                                                   c.transform, picture));
        std::vector<board::Pixel> got;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) got.push_back(picture.At(x, y));
        EXPECT_EQ(got, c.wanted) << (inverted ? "rows stored bottom first" : "rows stored top first");
    }
}

// wl_output's transforms turn counter-clockwise; the flipped ones mirror
// around the vertical axis first. The framebuffer is the seen picture so
// transformed, so the seen picture turns the framebuffer back.
INSTANTIATE_TEST_SUITE_P(
    Transforms, SeenPicture,
    testing::Values(TransformCase{"normal", WL_OUTPUT_TRANSFORM_NORMAL, 3, 2, {1, 2, 3, 4, 5, 6}},
                    TransformCase{"turned_90", WL_OUTPUT_TRANSFORM_90, 2, 3, {4, 1, 5, 2, 6, 3}},
                    TransformCase{"turned_180", WL_OUTPUT_TRANSFORM_180, 3, 2, {6, 5, 4, 3, 2, 1}},
                    TransformCase{"turned_270", WL_OUTPUT_TRANSFORM_270, 2, 3, {3, 6, 2, 5, 1, 4}},
                    TransformCase{"flipped", WL_OUTPUT_TRANSFORM_FLIPPED, 3, 2, {3, 2, 1, 6, 5, 4}},
                    TransformCase{"flipped_90", WL_OUTPUT_TRANSFORM_FLIPPED_90, 2, 3, {1, 4, 2, 5, 3, 6}},
                    TransformCase{"flipped_180", WL_OUTPUT_TRANSFORM_FLIPPED_180, 3, 2, {4, 5, 6, 1, 2, 3}},
                    TransformCase{"flipped_270", WL_OUTPUT_TRANSFORM_FLIPPED_270, 2, 3, {6, 3, 5, 2, 4, 1}}),
    [](const testing::TestParamInfo<TransformCase>& info) { return std::string(info.param.name); });

TEST(SeenPictureOther, APictureSmallerThanTheTurnedFrameGetsItsTopLeft) {
    const auto bytes = Frame(false);
    board::Raster picture(1, 2, board::clWhite);
    ASSERT_TRUE(wayland::ConvertCapturedPixels(bytes.data(), 3, 2, 16, WL_SHM_FORMAT_XRGB8888, false,
                                               WL_OUTPUT_TRANSFORM_90, picture));
    EXPECT_EQ(picture.At(0, 0), 4u);
    EXPECT_EQ(picture.At(0, 1), 5u);
}

struct ScaleCase {
    const char* name;
    wayland::ScaleFacts facts;
    wayland::SurfaceScale wanted;
    std::int32_t dpi;
};

class WindowScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(WindowScale, PutsOneBufferPixelOnOneScreenPixel) {
    const ScaleCase& c = GetParam();
    const wayland::SurfaceScale got = wayland::ChooseSurfaceScale(c.facts);
    EXPECT_EQ(got.BufferWidth, c.wanted.BufferWidth);
    EXPECT_EQ(got.BufferHeight, c.wanted.BufferHeight);
    EXPECT_EQ(got.BufferScale, c.wanted.BufferScale);
    EXPECT_EQ(got.DestinationWidth, c.wanted.DestinationWidth);
    EXPECT_EQ(got.DestinationHeight, c.wanted.DestinationHeight);
    EXPECT_EQ(wayland::ScreenDpiOf(c.facts), c.dpi);
}

// Facts: mode, the output's logical size, wl_output's scale, the configure,
// the preferred scale in 120ths, a viewporter, a configure short of fullscreen.
INSTANTIATE_TEST_SUITE_P(
    Outputs, WindowScale,
    testing::Values(
        ScaleCase{"plain", {1366, 770, 1366, 770, 1, 1366, 770, 0, true}, {1366, 770, 1, -1, -1}, 96},
        // sway at 2: the logical size times 2 is the mode.
        ScaleCase{"whole_scale_2", {1922, 1082, 961, 541, 2, 961, 541, 0, true}, {1922, 1082, 2, -1, -1}, 192},
        // sway at 1.5, 1.25 and 1.75 announces 2 on wl_output: the real
        // scale is the mode over the logical size.
        ScaleCase{"rounded_up_1_5", {1374, 771, 916, 514, 2, 916, 514, 0, true}, {1374, 771, 1, 916, 514}, 144},
        ScaleCase{"rounded_up_1_25", {1370, 770, 1096, 616, 2, 1096, 616, 0, true}, {1370, 770, 1, 1096, 616}, 120},
        ScaleCase{"rounded_up_1_75", {1372, 770, 784, 440, 2, 784, 440, 0, true}, {1372, 770, 1, 784, 440}, 168},
        // Before any window, the output's logical size tells the density.
        ScaleCase{"before_the_configure", {1374, 771, 916, 514, 2, 0, 0, 0, true}, {1374, 771, 1, 916, 514}, 144},
        // A scale changed while running: the configure is newer than what
        // the output said before.
        ScaleCase{"configure_first", {1374, 771, 1374, 771, 1, 916, 514, 0, true}, {1374, 771, 1, 916, 514}, 144},
        ScaleCase{"turned_a_quarter", {771, 1374, 514, 916, 2, 514, 916, 0, true}, {771, 1374, 1, 514, 916}, 144},
        ScaleCase{"below_one", {1366, 768, 1821, 1024, 1, 1821, 1024, 0, true}, {1366, 768, 1, 1821, 1024}, 72},
        // GNOME at 2 lays its outputs out in physical pixels: xdg-output's
        // size is the mode, the configure half of it.
        ScaleCase{
            "physical_layout_scale_2", {1920, 1080, 1920, 1080, 2, 960, 540, 0, true}, {1920, 1080, 2, -1, -1}, 192},
        ScaleCase{"physical_layout_before_the_configure",
                  {1920, 1080, 1920, 1080, 2, 0, 0, 0, true},
                  {1920, 1080, 2, -1, -1},
                  192},
        // Without a viewporter the whole scale is all a surface can say.
        ScaleCase{"no_viewporter", {1374, 771, 916, 514, 2, 916, 514, 0, false}, {1374, 771, 2, -1, -1}, 144},
        ScaleCase{"nothing_but_the_mode", {1366, 770, 0, 0, 1, 0, 0, 0, true}, {1366, 770, 1, -1, -1}, 96},
        ScaleCase{"nothing_but_scale_2", {1922, 1082, 0, 0, 2, 0, 0, 0, true}, {1922, 1082, 2, -1, -1}, 192},
        // The fractional-scale protocol's word is exact and wins.
        ScaleCase{"preferred_1_5", {1920, 1080, 1280, 720, 2, 1280, 720, 180, true}, {1920, 1080, 1, 1280, 720}, 144},
        ScaleCase{
            "preferred_before_configure", {1920, 1080, 0, 0, 2, 0, 0, 180, true}, {1920, 1080, 1, 1280, 720}, 144},
        ScaleCase{"preferred_1_25", {1280, 800, 1024, 640, 2, 1024, 640, 150, true}, {1280, 800, 1, 1024, 640}, 120},
        ScaleCase{"preferred_whole_2", {1920, 1080, 960, 540, 2, 960, 540, 240, true}, {1920, 1080, 2, -1, -1}, 192},
        ScaleCase{"preferred_1", {1366, 768, 1366, 768, 1, 1366, 768, 120, true}, {1366, 768, 1, -1, -1}, 96},
        // A window left short of fullscreen (sway's gaps, a window rule):
        // its own size at the output's real scale, never the output scaled
        // into it.
        ScaleCase{"windowed_in_gaps", {1024, 768, 1024, 768, 1, 768, 512, 0, true, true}, {768, 512, 1, -1, -1}, 96},
        ScaleCase{
            "windowed_at_scale_2", {1922, 1082, 961, 541, 2, 480, 270, 0, true, true}, {960, 540, 2, -1, -1}, 192},
        ScaleCase{"windowed_at_1_5", {1374, 771, 916, 514, 2, 458, 257, 0, true, true}, {687, 386, 1, 458, 257}, 144},
        ScaleCase{"windowed_preferred_1_5",
                  {1920, 1080, 1280, 720, 2, 640, 360, 180, true, true},
                  {960, 540, 1, 640, 360},
                  144},
        ScaleCase{"windowed_without_the_outputs_size",
                  {1366, 770, 0, 0, 1, 800, 600, 0, true, true},
                  {800, 600, 1, -1, -1},
                  96},
        // Windowed at the output's very size is the output's surface.
        ScaleCase{"windowed_over_the_output",
                  {1374, 771, 916, 514, 2, 916, 514, 0, true, true},
                  {1374, 771, 1, 916, 514},
                  144}),
    [](const testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

}  // namespace
