// How the main window's buffer maps onto its output so that one board pixel
// is one screen pixel at every scale, and the density of the screen the
// window is on. A compositor says its scale in one of three ways: the
// preferred scale of wp_fractional_scale_v1, exact; the logical size of the
// window and of the output, whose ratio to the output's mode is the real
// scale; and the whole-numbered scale of wl_output, which sway announces
// rounded up at fractional scales.
#pragma once

#include <cstdint>

namespace wayland {

// fractional-scale's unit: 120 is 1.0.
inline constexpr std::uint32_t FractionalScaleUnit = 120;

struct ScaleFacts {
    // The output's current mode as it is seen, in physical pixels (turned a
    // quarter for outputs turned a quarter).
    std::int32_t ModeWidth = 0;
    std::int32_t ModeHeight = 0;
    // The output's size in the compositor's logical units (xdg-output's); 0: not said.
    std::int32_t OutputLogicalWidth = 0;
    std::int32_t OutputLogicalHeight = 0;
    std::int32_t IntegerScale = 1;  // wl_output's
    // The size the compositor configured the window to, logical; 0: none yet.
    std::int32_t ConfiguredWidth = 0;
    std::int32_t ConfiguredHeight = 0;
    // wp_fractional_scale_v1's preferred scale in 120ths; 0: not said.
    std::uint32_t PreferredScale120 = 0;
    bool HaveViewport = false;
    // The configure left the window short of fullscreen (a window rule, a
    // tiling layout): its size is the window's own, not the output's, and
    // says nothing of the scale.
    bool Windowed = false;
};

// What the window's surface is given: a buffer of the output's physical
// size, or of the windowed window's size at the output's real scale, either
// at a whole buffer scale, or at scale 1 with the viewport's destination set
// to the logical size (-1 x -1: no destination). The board lies on the
// buffer 1:1 from its top left: a window smaller than the output shows the
// part of the board that fits.
struct SurfaceScale {
    std::int32_t BufferWidth = 0;
    std::int32_t BufferHeight = 0;
    std::int32_t BufferScale = 1;
    std::int32_t DestinationWidth = -1;
    std::int32_t DestinationHeight = -1;
    bool operator==(const SurfaceScale&) const = default;
};

SurfaceScale ChooseSurfaceScale(const ScaleFacts& facts);

// Pixels per logical inch: 96 at scale 1, 144 at 1.5, 192 at 2.
std::int32_t ScreenDpiOf(const ScaleFacts& facts);

}  // namespace wayland
