// The display's pixel layout and the conversion of the board's 0x00RRGGBB
// pixels into it, for images painted in memory and for colours. When the
// display already stores 0x00RRGGBB in 32 bits in this machine's byte order,
// images are not converted at all.
//
// A TrueColor visual holds each colour in its masks' bits. Any other visual
// (a palette, or DirectColor with its own ramp for each channel) shows a
// pixel value through the colormap: there the program draws only in the few
// colours it allocated, each pixel taking the value of its own colour, or
// of the nearest allocated one.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "board/raster.h"

namespace x11 {

// A colour the display allocated in its colormap, and the pixel value that shows it.
struct MappedColor {
    board::Pixel Color;
    std::uint32_t Value;
};

class PixelFormat {
public:
    // Whether the root window's visual shows pixel values through the
    // colormap, rather than holding colours in its masks (TrueColor).
    static bool RootUsesColormap(const xcb_screen_t& screen);
    // The root window's visual and its pixmap format, with `colors` for a
    // visual that uses the colormap; none for unusual pixel sizes, or for
    // such a visual without colours.
    static std::optional<PixelFormat> OfRoot(const xcb_setup_t& setup, const xcb_screen_t& screen,
                                             std::span<const MappedColor> colors);
    // A TrueColor layout from its masks, for tests and for OfRoot.
    PixelFormat(std::uint8_t depth, std::uint8_t bitsPerPixel, std::uint8_t scanlinePad, bool msbFirst,
                std::uint32_t redMask, std::uint32_t greenMask, std::uint32_t blueMask);
    // A layout whose values come from allocated colours (at least one).
    PixelFormat(std::uint8_t depth, std::uint8_t bitsPerPixel, std::uint8_t scanlinePad, bool msbFirst,
                std::span<const MappedColor> colors);

    std::uint8_t Depth() const { return depth_; }
    // Pixels are already the board's own: 32 bits, 0x00RRGGBB, this machine's byte order.
    bool IsNative() const { return native_; }
    // Bytes of one image row of `width` pixels, padded as the server pads them.
    std::size_t RowBytes(std::int32_t width) const;
    std::size_t BytesPerPixel() const { return bytesPerPixel_; }

    // The display's value of one colour: each channel to the nearest value
    // it can hold, or the value of the nearest allocated colour.
    std::uint32_t ToServer(board::Pixel color) const;
    // `count` pixels as the server lays them out in an image.
    void ToServer(const board::Pixel* source, std::int32_t count, std::uint8_t* dest) const;

private:
    // One colour channel: its 8-bit values as server bits, shifted into place.
    struct Channel {
        std::array<std::uint32_t, 256> FromByte{};
    };
    static Channel MakeChannel(std::uint32_t mask);
    std::uint32_t NearestMapped(board::Pixel color) const;

    std::uint8_t depth_;
    std::uint8_t bitsPerPixel_;
    std::uint8_t bytesPerPixel_;
    std::uint8_t scanlinePad_;
    bool msbFirst_;
    bool native_;
    Channel red_;
    Channel green_;
    Channel blue_;
    std::vector<MappedColor> mapped_;  // empty for TrueColor
};

}  // namespace x11
