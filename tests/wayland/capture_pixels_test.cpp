/*
 * Tests two helpers of the Wayland capture without a compositor. A small buffer built by hand,
 * with padding and a chosen channel order, goes through ConvertCapturedPixels, and the resulting
 * raster is compared pixel by pixel, for upright and inverted rows, an unreadable format and a
 * picture smaller than the capture. A table of URIs then checks which path PathOfFileUri gives for
 * each.
 */
#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/board_test_support.h"
#include "shell/wayland/portal_capture.h"
#include "shell/wayland/screencopy.h"

namespace {

// A captured buffer of 2 x 3 pixels with a stride of 3 pixels, its words
// written in the format's order: rows top to bottom 0x??RRGGBB words
// 0x..0001, 0x..0002 / 0x..0101, ... and padding that must not be read.
std::vector<std::uint8_t> Captured(std::uint32_t alpha, bool bgr) {
    // Three rows of three 4-byte pixels, 36 bytes. The third pixel of each row keeps 0xEE, a
    // colour found in no expected picture, so reading the padding shows up as a wrong pixel.
    std::vector<std::uint8_t> bytes(3 * 3 * 4, 0xEE);
    const board::Pixel rows[3][2] = {{0x102030, 0x405060}, {0x708090, 0xA0B0C0}, {0xFF0000, 0x0000FF}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) {
            board::Pixel p = rows[y][x];
            // Swaps red and blue and leaves green: 0x102030 becomes 0x302010. The last shift needs
            // no mask because the table's values have an empty top byte.
            if (bgr) p = ((p & 0xFF) << 16) | (p & 0xFF00) | (p >> 16);
            const std::uint32_t word = alpha << 24 | p;
            // A row is 12 bytes with its padding, so pixel (1, 2) starts at byte 28.
            std::memcpy(&bytes[std::size_t(y * 12 + x * 4)], &word, 4);
        }
    return bytes;
}

struct Case {
    const char* name;
    std::uint32_t format;
    // Says how the test writes the buffer and is not passed to the converter, so it has to agree
    // with `format`.
    bool bgr;
    bool yInvert;
    std::vector<board::Pixel> wanted;  // row by row
};
using board_test::PrintTo;

class CapturePixels : public testing::TestWithParam<Case> {};

TEST_P(CapturePixels, ReadTopDownAsRgbWithoutAlpha) {
    const Case& c = GetParam();
    // The alpha of 0x80 is there to be dropped: a converter that kept it would give 0x80102030
    // where 0x102030 is wanted.
    const auto bytes = Captured(0x80, c.bgr);
    board::Raster picture(2, 3, board::clWhite);
    ASSERT_TRUE(wayland::ConvertCapturedPixels(bytes.data(), 2, 3, 12, c.format, c.yInvert, WL_OUTPUT_TRANSFORM_NORMAL,
                                               picture));
    std::vector<board::Pixel> got;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x) got.push_back(picture.At(x, y));
    EXPECT_EQ(got, c.wanted);
}

const std::vector<board::Pixel> Upright{0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xFF0000, 0x0000FF};
// The rows in reverse order with the pixels inside each row left as they were; the middle row
// stays in place.
const std::vector<board::Pixel> Flipped{0xFF0000, 0x0000FF, 0x708090, 0xA0B0C0, 0x102030, 0x405060};

INSTANTIATE_TEST_SUITE_P(Formats, CapturePixels,
                         testing::Values(Case{"xrgb", WL_SHM_FORMAT_XRGB8888, false, false, Upright},
                                         Case{"argb", WL_SHM_FORMAT_ARGB8888, false, false, Upright},
                                         Case{"xbgr", WL_SHM_FORMAT_XBGR8888, true, false, Upright},
                                         Case{"abgr_y_inverted", WL_SHM_FORMAT_ABGR8888, true, true, Flipped},
                                         Case{"xrgb_y_inverted", WL_SHM_FORMAT_XRGB8888, false, true, Flipped}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(CapturePixelsOther, AFormatItCannotReadLeavesThePictureAsItWas) {
    const auto bytes = Captured(0, false);
    board::Raster picture(2, 3, board::clWhite);
    EXPECT_FALSE(wayland::ConvertCapturedPixels(bytes.data(), 2, 3, 12, WL_SHM_FORMAT_RGB565, false,
                                                WL_OUTPUT_TRANSFORM_NORMAL, picture));
    // The last pixel of the last row, still the white the raster was filled with.
    EXPECT_EQ(picture.At(1, 2), board::clWhite);
}

TEST(CapturePixelsOther, ACaptureLargerThanThePictureIsCutToIt) {
    const auto bytes = Captured(0, false);
    board::Raster picture(1, 2, board::clWhite);
    ASSERT_TRUE(wayland::ConvertCapturedPixels(bytes.data(), 2, 3, 12, WL_SHM_FORMAT_XRGB8888, true,
                                               WL_OUTPUT_TRANSFORM_NORMAL, picture));
    // The rows are inverted, so the buffer's last row comes out on top and the cut keeps the first
    // column of the upper two. Cutting before turning would put 0x708090 here instead.
    EXPECT_EQ(picture.At(0, 0), 0xFF0000u);
    EXPECT_EQ(picture.At(0, 1), 0x708090u);
}

}  // namespace

namespace {

TEST(PortalAnswer, TheFileOfAFileUriWithItsEscapesDecoded) {
    const struct {
        const char* uri;
        const char* path;
    } cases[] = {
        {"file:///home/ann/Pictures/Screenshot.png", "/home/ann/Pictures/Screenshot.png"},
        {"file:///home/ann/Bilder/Bildschirmfoto%20vom%202026.png", "/home/ann/Bilder/Bildschirmfoto vom 2026.png"},
        {"file:///var/shots/out.png", "/var/shots/out.png"},
        {"file:///var/shots/100%", "/var/shots/100%"},  // a stray percent sign stays
        {"file://elsewhere/var/shots/out.png", ""},     // another machine's file
        {"https://example.invalid/out.png", ""},
        {"", ""},
    };
    // Expectations rather than assertions, so one wrong row does not hide the others; the URI in
    // the message tells which it was.
    for (const auto& c : cases) EXPECT_EQ(wayland::PathOfFileUri(c.uri), c.path) << c.uri;
}

}  // namespace
