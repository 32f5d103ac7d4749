// Where the primary output lies in the portal's picture. The portal draws
// every output into one picture, laid out as the compositor places them:
// either at their positions in physical pixels (GNOME's usual layout), or at
// logical positions drawn at one scale for all, the highest (KDE Plasma,
// GNOME's logical layout, the wlroots portal). The picture's size tells
// which: it is the bounding box of the outputs times a whole factor, no
// larger than the largest scale of an output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace wayland {

struct OutputPlace {
    std::int32_t X = 0, Y = 0;           // the output's position in the compositor's layout
    std::int32_t Width = 0, Height = 0;  // its size in physical pixels, as the user sees it
    std::int32_t Scale = 1;              // its integer scale, as wl_output says it
    // Its size in the compositor's logical units, as xdg-output says it; 0 x 0:
    // not said, taken as the physical size over the integer scale. At a
    // fractional scale the integer one is rounded up, and only this is right.
    std::int32_t LogicalWidth = 0, LogicalHeight = 0;
};

struct PictureCut {
    std::int32_t Left = 0, Top = 0;  // the primary output's top-left pixel in the picture
    // Picture pixels per output pixel: 1, or more where the picture was drawn
    // at a higher scale than the primary's; one pixel of each such square is taken.
    std::int32_t Step = 1;
    bool operator==(const PictureCut&) const = default;
};

// The primary output's place in a picture of `pictureWidth` x `pictureHeight`
// of all `outputs`; nothing when the picture is no layout of these outputs
// that holds the primary at its own size or more (too small, too big, turned,
// drawn at a scale no output has).
std::optional<PictureCut> PrimaryInPicture(std::span<const OutputPlace> outputs, std::size_t primary,
                                           std::int32_t pictureWidth, std::int32_t pictureHeight);

}  // namespace wayland
