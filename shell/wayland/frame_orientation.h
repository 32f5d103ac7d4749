// How a frame copied from an output is read as the picture the user sees.
// The compositor copies an output's framebuffer as the output scans it
// out: turned and mirrored by the output's transform (a wl_output_transform),
// and stored bottom row first when the copy says its rows are inverted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wayland {

struct SeenSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool operator==(const SeenSize&) const = default;
};

// The size of the seen picture of a frame of `frameWidth` x `frameHeight`:
// turned a quarter for the transforms of 90 and 270 degrees, flipped or not.
SeenSize SeenSizeOf(std::int32_t transform, std::int32_t frameWidth, std::int32_t frameHeight);

// Where the seen picture's pixels lie in the frame's memory: pixel (x, y)
// of the seen picture is the 4-byte word at byte Origin + x * StepX + y * StepY.
struct FrameWalk {
    std::ptrdiff_t Origin = 0;
    std::ptrdiff_t StepX = 4;
    std::ptrdiff_t StepY = 0;
    bool operator==(const FrameWalk&) const = default;
};

// The walk for a frame of `frameWidth` x `frameHeight` pixels and `stride`
// bytes a row; an unknown transform is read as none.
FrameWalk WalkFrame(std::int32_t transform, bool yInvert, std::int32_t frameWidth, std::int32_t frameHeight,
                    std::int32_t stride);

}  // namespace wayland
