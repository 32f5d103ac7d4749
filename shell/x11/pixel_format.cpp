/*
 * Finds the root window's visual and the pixmap format of its depth, and turns 0x00RRGGBB colours
 * into the pixel values and image bytes these ask for. OfRoot chooses between two layouts: channel
 * masks, from which the constructor builds one lookup table per channel, or a list of allocated
 * colours searched for the nearest. From then on a non-empty mapped_ tells the two apart, so the
 * ToServer for one colour tests it first, and the one for a row of pixels calls that for each of
 * them.
 */
#include "shell/x11/pixel_format.h"

#include <bit>

namespace x11 {

namespace {

constexpr std::uint32_t NativeRed = 0xFF0000;
constexpr std::uint32_t NativeGreen = 0x00FF00;
constexpr std::uint32_t NativeBlue = 0x0000FF;
constexpr int MaxChannelBits = 10;  // depth 30

const xcb_visualtype_t* RootVisual(const xcb_screen_t& screen) {
    for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem > 0; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen.root_visual) return v.data;
    return nullptr;
}

}  // namespace

// False also when the root visual is in none of the screen's depth lists, so OfRoot has to test
// for null itself.
bool PixelFormat::RootUsesColormap(const xcb_screen_t& screen) {
    const xcb_visualtype_t* visual = RootVisual(screen);
    return visual != nullptr && visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR;
}

std::optional<PixelFormat> PixelFormat::OfRoot(const xcb_setup_t& setup, const xcb_screen_t& screen,
                                               std::span<const MappedColor> colors) {
    const xcb_visualtype_t* visual = RootVisual(screen);
    if (visual == nullptr) return std::nullopt;
    const bool mapped = RootUsesColormap(screen);
    if (mapped && colors.empty()) return std::nullopt;
    for (auto f = xcb_setup_pixmap_formats_iterator(&setup); f.rem > 0; xcb_format_next(&f)) {
        if (f.data->depth != screen.root_depth) continue;
        const std::uint8_t bpp = f.data->bits_per_pixel;
        const bool msbFirst = setup.image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        // Only whole bytes per pixel pass, as the conversion writes a pixel byte by byte.
        if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return std::nullopt;
        if (mapped) return PixelFormat(screen.root_depth, bpp, f.data->scanline_pad, msbFirst, colors);
        // A mask of 0 must not get to MakeChannel: its shift would be 32, which is undefined for a
        // 32-bit value.
        for (std::uint32_t mask : {visual->red_mask, visual->green_mask, visual->blue_mask})
            if (mask == 0 || std::popcount(mask) > MaxChannelBits) return std::nullopt;
        return PixelFormat(screen.root_depth, bpp, f.data->scanline_pad, msbFirst, visual->red_mask, visual->green_mask,
                           visual->blue_mask);
    }
    return std::nullopt;
}

// A scanline pad of 0 becomes 8, as RowBytes divides by it.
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

// The colours are copied, so the span need not outlive the call. The channel tables stay zero and
// are not read while mapped_ holds a colour.
PixelFormat::PixelFormat(std::uint8_t depth, std::uint8_t bitsPerPixel, std::uint8_t scanlinePad, bool msbFirst,
                         std::span<const MappedColor> colors)
    : depth_(depth),
      bitsPerPixel_(bitsPerPixel),
      bytesPerPixel_(std::uint8_t(bitsPerPixel / 8)),
      scanlinePad_(scanlinePad == 0 ? 8 : scanlinePad),
      msbFirst_(msbFirst),
      native_(false),
      mapped_(colors.begin(), colors.end()) {}

std::uint32_t PixelFormat::NearestMapped(board::Pixel color) const {
    // Exact for every colour the program allocated; the first of equals wins.
    const auto channel = [](board::Pixel p, int shift) { return std::int32_t((p >> shift) & 0xFF); };
    std::uint32_t value = mapped_.front().Value;
    // Squared distances reach at most 3 * 255 * 255 = 195075, so the first colour always replaces
    // this.
    std::int32_t best = INT32_MAX;
    for (const MappedColor& m : mapped_) {
        std::int32_t distance = 0;
        for (const int shift : {16, 8, 0}) {
            const std::int32_t d = channel(color, shift) - channel(m.Color, shift);
            distance += d * d;
        }
        if (distance < best) {
            best = distance;
            value = m.Value;
        }
    }
    return value;
}

PixelFormat::Channel PixelFormat::MakeChannel(std::uint32_t mask) {
    Channel c;
    const int shift = std::countr_zero(mask);
    const std::uint32_t max = mask >> shift;
    // Adding 127 rounds to the nearest step instead of down. For mask 0xF800 the shift is 11 and
    // max is 31: byte 128 gives (3968 + 127) / 255 = 16, stored as 0x8000.
    for (std::uint32_t v = 0; v < 256; ++v) c.FromByte[v] = ((v * max + 127) / 255) << shift;
    return c;
}

std::size_t PixelFormat::RowBytes(std::int32_t width) const {
    const std::size_t bits = std::size_t(width) * bitsPerPixel_;
    // Rounds the bits up to a whole number of pads: 5 pixels of 24 bits with a pad of 32 are 120
    // bits, padded to 128, so 16 bytes.
    return (bits + scanlinePad_ - 1) / scanlinePad_ * scanlinePad_ / 8;
}

std::uint32_t PixelFormat::ToServer(board::Pixel color) const {
    if (!mapped_.empty()) return NearestMapped(color);
    return red_.FromByte[(color >> 16) & 0xFF] | green_.FromByte[(color >> 8) & 0xFF] | blue_.FromByte[color & 0xFF];
}

void PixelFormat::ToServer(const board::Pixel* source, std::int32_t count, std::uint8_t* dest) const {
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t v = ToServer(source[i]);
        std::uint8_t* d = dest + std::size_t(i) * bytesPerPixel_;
        for (int b = 0; b < bytesPerPixel_; ++b) {
            // Shifts pick the bytes, so this machine's own order plays no part: 0xF81F in 16 bits
            // goes out as F8 1F when msbFirst_ is set, else as 1F F8.
            const int byte = msbFirst_ ? bytesPerPixel_ - 1 - b : b;
            d[b] = std::uint8_t(v >> (8 * byte));
        }
    }
}

}  // namespace x11
