/*
 * Works out how the root window's visual stores a colour and converts the board's 0x00RRGGBB
 * pixels to it. OfRoot checks the server's setup and builds a format only for layouts the
 * converters can handle. The constructor then fills one 256-entry table per channel, so converting
 * a colour is three lookups joined by OR. The row overload sends each pixel through the
 * single-colour one and writes its bytes in the server's order.
 */
#include "shell/x11/pixel_format.h"

#include <bit>

namespace x11 {

namespace {

constexpr std::uint32_t NativeRed = 0xFF0000;
constexpr std::uint32_t NativeGreen = 0x00FF00;
constexpr std::uint32_t NativeBlue = 0x0000FF;
constexpr int MaxChannelBits = 10;  // depth 30

}  // namespace

std::optional<PixelFormat> PixelFormat::OfRoot(const xcb_setup_t& setup, const xcb_screen_t& screen) {
    const xcb_visualtype_t* visual = nullptr;
    for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem > 0 && visual == nullptr; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen.root_visual) {
                visual = v.data;
                break;
            }
    if (visual == nullptr ||
        (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR && visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR))
        return std::nullopt;
    for (auto f = xcb_setup_pixmap_formats_iterator(&setup); f.rem > 0; xcb_format_next(&f)) {
        if (f.data->depth != screen.root_depth) continue;
        const std::uint8_t bpp = f.data->bits_per_pixel;
        // The row converter writes whole bytes, so a pixel has to fill two, three or four of them.
        if (bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
        // An empty mask would make MakeChannel shift by 32, which is undefined for a 32-bit value.
        for (std::uint32_t mask : {visual->red_mask, visual->green_mask, visual->blue_mask})
            if (mask == 0 || std::popcount(mask) > MaxChannelBits) return std::nullopt;
        return PixelFormat(screen.root_depth, bpp, f.data->scanline_pad,
                           setup.image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST, visual->red_mask, visual->green_mask,
                           visual->blue_mask);
    }
    return std::nullopt;
}

// A scanline pad of 0 is taken as 8, because RowBytes divides by it.
PixelFormat::PixelFormat(std::uint8_t depth, std::uint8_t bitsPerPixel, std::uint8_t scanlinePad, bool msbFirst,
                         std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask)
    : depth_(depth),
      bitsPerPixel_(bitsPerPixel),
      bytesPerPixel_(std::uint8_t(bitsPerPixel / 8)),
      scanlinePad_(scanlinePad == 0 ? 8 : scanlinePad),
      msbFirst_(msbFirst),
      native_(bitsPerPixel == 32 && msbFirst == (std::endian::native == std::endian::big) && redMask == NativeRed &&
              greenMask == NativeGreen && blueMask == NativeBlue),
      red_(MakeChannel(redMask)),
      green_(MakeChannel(greenMask)),
      blue_(MakeChannel(blueMask)) {}

PixelFormat::Channel PixelFormat::MakeChannel(std::uint32_t mask) {
    Channel c;
    const int shift = std::countr_zero(mask);
    const std::uint32_t max = mask >> shift;
    // Adding 127 rounds to the nearest step. With mask 0xF800, shift is 11 and max 31, so 128
    // gives 4095 / 255 = 16, stored as 0x8000.
    for (std::uint32_t v = 0; v < 256; ++v) c.FromByte[v] = ((v * max + 127) / 255) << shift;
    return c;
}

std::size_t PixelFormat::RowBytes(std::int32_t width) const {
    const std::size_t bits = std::size_t(width) * bitsPerPixel_;
    // Rounds up to whole pad units: 3 pixels of 24 bits are 72 bits, which a pad of 32 makes 96,
    // or 12 bytes.
    return (bits + scanlinePad_ - 1) / scanlinePad_ * scanlinePad_ / 8;
}

std::uint32_t PixelFormat::ToServer(board::Pixel color) const {
    return red_.FromByte[(color >> 16) & 0xFF] | green_.FromByte[(color >> 8) & 0xFF] | blue_.FromByte[color & 0xFF];
}

void PixelFormat::ToServer(const board::Pixel* source, std::int32_t count, std::uint8_t* dest) const {
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t v = ToServer(source[i]);
        std::uint8_t* d = dest + std::size_t(i) * bytesPerPixel_;
        for (int b = 0; b < bytesPerPixel_; ++b) {
            // Picks which byte of the value goes next: 0x00112233 in four bytes is written 33 22
            // 11 00 when the least significant comes first.
            const int byte = msbFirst_ ? bytesPerPixel_ - 1 - b : b;
            d[b] = std::uint8_t(v >> (8 * byte));
        }
    }
}

}  // namespace x11
