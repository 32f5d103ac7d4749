#include "shell/wayland/surface_scale.h"

#include <algorithm>
#include <cmath>

#include "board/font_design.h"

namespace wayland {

namespace {

struct Size {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// Whether the configure gave the window a size of its own, other than the output's.
bool HasOwnSize(const ScaleFacts& f) {
    return f.Windowed && f.ConfiguredWidth > 0 && f.ConfiguredHeight > 0 &&
           (f.ConfiguredWidth != f.OutputLogicalWidth || f.ConfiguredHeight != f.OutputLogicalHeight);
}

// The output's logical size: the compositor's configure of a fullscreen
// window, else the output's own word. An output's logical size equal to its
// mode while wl_output's scale is above 1 is a layout in physical pixels
// (GNOME's usual one), which says nothing of the scale: the whole scale is
// then the real one.
Size LogicalSize(const ScaleFacts& f) {
    if (f.ConfiguredWidth > 0 && f.ConfiguredHeight > 0 && !HasOwnSize(f))
        return {f.ConfiguredWidth, f.ConfiguredHeight};
    const bool physicalLayout =
        f.IntegerScale > 1 && f.OutputLogicalWidth == f.ModeWidth && f.OutputLogicalHeight == f.ModeHeight;
    if (f.OutputLogicalWidth > 0 && f.OutputLogicalHeight > 0 && !physicalLayout)
        return {f.OutputLogicalWidth, f.OutputLogicalHeight};
    return {};
}

// The surface of a window over the whole output.
SurfaceScale OutputSurfaceScale(const ScaleFacts& f) {
    SurfaceScale chosen;
    chosen.BufferWidth = std::max(1, f.ModeWidth);
    chosen.BufferHeight = std::max(1, f.ModeHeight);
    const Size logical = LogicalSize(f);
    const std::uint32_t preferred = f.PreferredScale120;
    if (preferred != 0) {
        // The compositor's own word, exact: a whole scale is a buffer scale,
        // any other needs the viewport.
        if (preferred % FractionalScaleUnit == 0 || !f.HaveViewport) {
            chosen.BufferScale = std::max<std::int32_t>(1, std::int32_t(preferred / FractionalScaleUnit));
            return chosen;
        }
        const auto toLogical = [preferred](std::int32_t physical) {
            return std::max(1, std::int32_t(std::lround(physical * double(FractionalScaleUnit) / preferred)));
        };
        chosen.DestinationWidth = logical.Width > 0 ? logical.Width : toLogical(chosen.BufferWidth);
        chosen.DestinationHeight = logical.Height > 0 ? logical.Height : toLogical(chosen.BufferHeight);
        return chosen;
    }
    const std::int32_t scale = std::max(1, f.IntegerScale);
    // The output's whole scale is the real one when the logical size times it
    // is the mode; otherwise the real scale is the mode over the logical size
    // and the viewport maps the physical buffer onto the logical size.
    const bool whole = logical.Width <= 0 || (std::int64_t(logical.Width) * scale == chosen.BufferWidth &&
                                              std::int64_t(logical.Height) * scale == chosen.BufferHeight);
    if (whole || !f.HaveViewport) {
        chosen.BufferScale = scale;
        return chosen;
    }
    chosen.DestinationWidth = logical.Width;
    chosen.DestinationHeight = logical.Height;
    return chosen;
}

}  // namespace

SurfaceScale ChooseSurfaceScale(const ScaleFacts& f) {
    if (!HasOwnSize(f)) return OutputSurfaceScale(f);
    // The output's own mapping, carried over to the window's size: as many
    // screen pixels as the window covers, each one board pixel.
    SurfaceScale chosen = OutputSurfaceScale(f);
    if (chosen.DestinationWidth < 0) {
        chosen.BufferWidth = f.ConfiguredWidth * chosen.BufferScale;
        chosen.BufferHeight = f.ConfiguredHeight * chosen.BufferScale;
        return chosen;
    }
    const auto toPhysical = [](std::int32_t logical, std::int32_t physical, std::int32_t outputLogical) {
        return std::max(1, std::int32_t(std::lround(double(logical) * physical / outputLogical)));
    };
    chosen.BufferWidth = toPhysical(f.ConfiguredWidth, chosen.BufferWidth, chosen.DestinationWidth);
    chosen.BufferHeight = toPhysical(f.ConfiguredHeight, chosen.BufferHeight, chosen.DestinationHeight);
    chosen.DestinationWidth = f.ConfiguredWidth;
    chosen.DestinationHeight = f.ConfiguredHeight;
    return chosen;
}

std::int32_t ScreenDpiOf(const ScaleFacts& f) {
    // A desktop scaled up by N is a screen of N times the usual density, as
    // an X desktop's Xft.dpi would say.
    if (f.PreferredScale120 != 0)
        return std::int32_t(std::lround(board::DefaultDpi * double(f.PreferredScale120) / FractionalScaleUnit));
    const Size logical = LogicalSize(f);
    if (logical.Height > 0 && f.ModeHeight > 0)
        return std::int32_t(std::lround(board::DefaultDpi * double(f.ModeHeight) / logical.Height));
    return board::DefaultDpi * std::max(1, f.IntegerScale);
}

}  // namespace wayland
