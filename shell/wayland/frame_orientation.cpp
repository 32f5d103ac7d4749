#include "shell/wayland/frame_orientation.h"

namespace wayland {

namespace {

// wl_output_transform's values: rotations counter-clockwise by a quarter
// each, and the same after a flip around the vertical axis.
enum : std::int32_t { Normal, Turn90, Turn180, Turn270, Flipped, Flipped90, Flipped180, Flipped270 };

// The frame's pixel (fx, fy) shown at seen (x, y), as fx = X0 + Xx * x + Xy * y
// and fy = Y0 + Yx * x + Yy * y; X0 and Y0 count in last columns or rows of
// the frame (0 or 1 times frameWidth - 1, frameHeight - 1).
struct Mapping {
    int X0, Xx, Xy;
    int Y0, Yx, Yy;
};

Mapping MappingOf(std::int32_t transform) {
    switch (transform) {
        // The framebuffer is the seen picture turned counter-clockwise: its
        // first row is the seen picture's last column, read downwards.
        case Turn90: return {0, 0, 1, 1, -1, 0};
        case Turn180: return {1, -1, 0, 1, 0, -1};
        case Turn270: return {1, 0, -1, 0, 1, 0};
        case Flipped: return {1, -1, 0, 0, 0, 1};
        case Flipped90: return {0, 0, 1, 0, 1, 0};
        case Flipped180: return {0, 1, 0, 1, 0, -1};
        case Flipped270: return {1, 0, -1, 1, -1, 0};
        default: return {0, 1, 0, 0, 0, 1};
    }
}

}  // namespace

SeenSize SeenSizeOf(std::int32_t transform, std::int32_t frameWidth, std::int32_t frameHeight) {
    const bool quarter = MappingOf(transform).Xx == 0;
    return quarter ? SeenSize{frameHeight, frameWidth} : SeenSize{frameWidth, frameHeight};
}

FrameWalk WalkFrame(std::int32_t transform, bool yInvert, std::int32_t frameWidth, std::int32_t frameHeight,
                    std::int32_t stride) {
    Mapping m = MappingOf(transform);
    // Rows stored bottom first: the frame's row fy is memory row
    // frameHeight - 1 - fy.
    if (yInvert) m = {m.X0, m.Xx, m.Xy, 1 - m.Y0, -m.Yx, -m.Yy};
    const std::ptrdiff_t lastColumn = std::ptrdiff_t(frameWidth) - 1;
    const std::ptrdiff_t lastRow = std::ptrdiff_t(frameHeight) - 1;
    const std::ptrdiff_t row = stride;
    return {m.X0 * lastColumn * 4 + m.Y0 * lastRow * row, m.Xx * 4 + m.Yx * row, m.Xy * 4 + m.Yy * row};
}

}  // namespace wayland
