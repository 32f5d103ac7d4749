// Colours and in-memory images in the display's own layout: the grid lines,
// the form's background and the tile are the only pixels the program sends,
// and each must land as the display's nearest value in its byte order.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <ostream>
#include <vector>

#include "shell/x11/pixel_format.h"

namespace {

// Checks how board colours, 0x00RRGGBB integers, become pixel values and image bytes for a
// display. A Layout holds one display's pixel size, byte order and channel masks, and Make turns
// it into a PixelFormat for the parameterised tests. The later tests build formats from a list of
// colours and their values instead, where a lookup takes the place of the masks. Single colours go
// through the one-argument ToServer, rows through the one that writes bytes into a caller's buffer
// sized by RowBytes.
struct Layout {
    const char* what;
    std::uint8_t depth, bitsPerPixel;
    bool msbFirst;
    std::uint32_t red, green, blue;
};

const Layout Rgb888{"depth 24, 32 bits", 24, 32, false, 0xFF0000, 0x00FF00, 0x0000FF};
const Layout Rgb888Msb{"depth 24, 32 bits, MSB first", 24, 32, true, 0xFF0000, 0x00FF00, 0x0000FF};
const Layout Bgr888{"depth 24, blue high", 24, 32, false, 0x0000FF, 0x00FF00, 0xFF0000};
// Three bytes a pixel with no unused fourth one, so a row's length need not be a multiple of 4 and
// padding matters.
const Layout Rgb888Packed{"depth 24, 24 bits", 24, 24, false, 0xFF0000, 0x00FF00, 0x0000FF};
const Layout Rgb565{"depth 16", 16, 16, false, 0xF800, 0x07E0, 0x001F};
const Layout Rgb565Msb{"depth 16, MSB first", 16, 16, true, 0xF800, 0x07E0, 0x001F};
const Layout Rgb101010{"depth 30", 30, 32, false, 0x3FF00000, 0x000FFC00, 0x000003FF};

// The fixed 32 is the row padding in bits: rows end on a multiple of 4 bytes, which the RowBytes
// expectations rely on.
x11::PixelFormat Make(const Layout& l) {
    return x11::PixelFormat(l.depth, l.bitsPerPixel, 32, l.msbFirst, l.red, l.green, l.blue);
}

struct ColorCase {
    Layout layout;
    board::Pixel color;
    std::uint32_t value;
};
// GoogleTest finds PrintTo through the argument's namespace, so it must stay beside ColorCase;
// without it a failing case would be shown as raw bytes.
void PrintTo(const ColorCase& c, std::ostream* os) { *os << c.layout.what << ", colour " << std::hex << c.color; }

class ColorValue : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorValue, IsTheNearestValueOfEachChannel) {
    const ColorCase& c = GetParam();
    EXPECT_EQ(Make(c.layout).ToServer(c.color), c.value) << std::hex << "got " << Make(c.layout).ToServer(c.color);
}

// The grey tells rounding from dropping low bits: 0xF0 >> 3 is 30, but 240 * 31 / 255 rounds to
// 29. Navy's 0x80 checks the other direction: 128 * 31 / 255 is 15.56, so 16 and not 15. Bgr888
// has the masks swapped, so 0x123456 must come out as 0x563412.
INSTANTIATE_TEST_SUITE_P(Layouts, ColorValue,
                         ::testing::Values(ColorCase{Rgb888, 0xF0F0F0, 0xF0F0F0}, ColorCase{Rgb888, 0x123456, 0x123456},
                                           ColorCase{Bgr888, 0x123456, 0x563412},
                                           // 0xF0 of 255 is 29.2 of 31 and 59.3 of 63.
                                           ColorCase{Rgb565, 0xF0F0F0, 29u << 11 | 59u << 5 | 29u},
                                           ColorCase{Rgb565, board::clWhite, 0xFFFF},
                                           ColorCase{Rgb565, board::clBlack, 0}, ColorCase{Rgb565, board::clNavy, 16},
                                           // 0xF0 of 255 is 962.8 of 1023; white is every bit of every channel.
                                           ColorCase{Rgb101010, 0xF0F0F0, 963u << 20 | 963u << 10 | 963u},
                                           ColorCase{Rgb101010, board::clWhite, 0x3FFFFFFF},
                                           ColorCase{Rgb101010, board::clRed, 0x3FF00000}));

struct RowCase {
    Layout layout;
    std::vector<std::uint8_t> bytes;  // of the two pixels 0xF0F0F0, 0x000080
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.layout.what; }

class ImageRow : public ::testing::TestWithParam<RowCase> {};

TEST_P(ImageRow, LaysOutEachPixelInTheServersByteOrder) {
    const RowCase& c = GetParam();
    const x11::PixelFormat format = Make(c.layout);
    const board::Pixel row[] = {0xF0F0F0, board::clNavy};
    // The 0xAA fill exposes bytes that ToServer leaves unwritten, such as the unused fourth byte
    // of a 32-bit pixel, which is expected to be 0.
    std::vector<std::uint8_t> bytes(format.RowBytes(2), 0xAA);
    format.ToServer(row, 2, bytes.data());
    // Cuts off the row's padding, whose content is not checked: two packed pixels take 6 bytes of
    // an 8-byte row.
    bytes.resize(2 * format.BytesPerPixel());
    EXPECT_EQ(bytes, c.bytes);
}

// In 5-6-5 the grey is 29 << 11 | 59 << 5 | 29 = 0xEF7D, so it is stored as 7D EF with the low
// byte first and EF 7D with the high byte first.
INSTANTIATE_TEST_SUITE_P(Layouts, ImageRow,
                         ::testing::Values(RowCase{Rgb888, {0xF0, 0xF0, 0xF0, 0x00, 0x80, 0x00, 0x00, 0x00}},
                                           RowCase{Rgb888Msb, {0x00, 0xF0, 0xF0, 0xF0, 0x00, 0x00, 0x00, 0x80}},
                                           RowCase{Rgb888Packed, {0xF0, 0xF0, 0xF0, 0x80, 0x00, 0x00}},
                                           RowCase{Rgb565, {0x7D, 0xEF, 0x10, 0x00}},
                                           RowCase{Rgb565Msb, {0xEF, 0x7D, 0x00, 0x10}}));

TEST(PixelFormat, OnlyTheBoardsOwnLayoutIsTakenAsIs) {
    // Board pixels are integers in the host's own byte order, so a row matches a low-byte-first
    // display unconverted only on a little-endian machine.
    EXPECT_EQ(Make(Rgb888).IsNative(), std::endian::native == std::endian::little);
    EXPECT_FALSE(Make(Bgr888).IsNative());
    EXPECT_FALSE(Make(Rgb888Packed).IsNative());
    EXPECT_FALSE(Make(Rgb101010).IsNative());
}

TEST(PixelFormat, RowsArePaddedAsTheServerPadsThem) {
    EXPECT_EQ(Make(Rgb888Packed).RowBytes(3), 12u);  // 9 bytes to a multiple of 4
    EXPECT_EQ(Make(Rgb565).RowBytes(3), 8u);
    EXPECT_EQ(Make(Rgb888).RowBytes(3), 12u);
}

// A screen that shows pixel values through its colormap: the program's
// colours as a palette allocated them, with the screen's black and white
// after them, as the store lists them.
const std::vector<x11::MappedColor> Palette = {{board::clWhite, 1}, {board::clBlack, 0}, {board::clRed, 7},
                                               {board::clNavy, 9},  {0xC0C0C0, 12},      {0x808080, 13},
                                               {board::clBlack, 0}, {board::clWhite, 1}};

x11::PixelFormat MakeMapped(std::uint8_t depth, std::uint8_t bitsPerPixel, bool msbFirst,
                            const std::vector<x11::MappedColor>& colors = Palette) {
    // The colour list stands where Make passes three masks, and so selects the other constructor.
    return x11::PixelFormat(depth, bitsPerPixel, 32, msbFirst, colors);
}

// Black and white are in the list twice with equal values, so the expectation holds whichever
// entry a lookup finds.
TEST(MappedPixelFormat, EachAllocatedColourTakesItsOwnValue) {
    const x11::PixelFormat format = MakeMapped(8, 8, false);
    for (const x11::MappedColor& c : Palette)
        EXPECT_EQ(format.ToServer(c.Color), c.Value) << std::hex << "colour " << c.Color;
}

TEST(MappedPixelFormat, AnyOtherColourTakesTheNearestAllocatedOnesValue) {
    const x11::PixelFormat format = MakeMapped(8, 8, false);
    EXPECT_EQ(format.ToServer(0xF0F0F0), 1u);   // the form's face, near white
    // Each channel is 0x20 away from 0x808080 but 0x60 away from black.
    EXPECT_EQ(format.ToServer(0x606060), 13u);  // a dark grey: the grey rather than black
    EXPECT_EQ(format.ToServer(0xE00010), 7u);
    EXPECT_EQ(format.ToServer(0x101020), 0u);
    // Nothing allocated but the screen's black and white.
    const x11::PixelFormat bare = MakeMapped(8, 8, false, {{board::clBlack, 0}, {board::clWhite, 1}});
    // Red differs from black in one channel and from white in two, so black is nearer.
    EXPECT_EQ(bare.ToServer(board::clRed), 0u);
    EXPECT_EQ(bare.ToServer(0xC0C0C0), 1u);
}

// White is given the value 0x010203, unlike its colour, so the bytes can only match if they come
// from the list; its distinct bytes also show the order they are written in.
TEST(MappedPixelFormat, LaysOutValuesInTheServersPixelSize) {
    const board::Pixel row[] = {board::clRed, board::clNavy, board::clWhite};
    struct Layout {
        std::uint8_t depth, bitsPerPixel;
        bool msbFirst;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<x11::MappedColor> direct = {
        {board::clRed, 0xFF0000}, {board::clNavy, 0x000080}, {board::clWhite, 0x010203}};
    for (const Layout& l :
         {Layout{8, 8, false, {7, 9, 1}},
          Layout{24, 32, false, {0x00, 0x00, 0xFF, 0x00, 0x80, 0x00, 0x00, 0x00, 0x03, 0x02, 0x01, 0x00}},
          Layout{24, 32, true, {0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x01, 0x02, 0x03}}}) {
        // The cast prints the size as a number, since a std::uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(int(l.bitsPerPixel));
        // The 8-bit case needs Palette, whose values fit one byte; those in direct need three.
        const x11::PixelFormat format =
            MakeMapped(l.depth, l.bitsPerPixel, l.msbFirst, l.depth == 8 ? Palette : direct);
        // Even with 32 bits a pixel and the low byte first, a mapped format must not be taken as
        // is, because each colour still has to be looked up.
        EXPECT_FALSE(format.IsNative());
        std::vector<std::uint8_t> bytes(format.RowBytes(3), 0xAA);
        format.ToServer(row, 3, bytes.data());
        bytes.resize(3 * format.BytesPerPixel());
        EXPECT_EQ(bytes, l.bytes);
    }
    EXPECT_EQ(MakeMapped(8, 8, false).RowBytes(5), 8u);  // 5 bytes to a multiple of 4
}

}  // namespace
