// The capture through zwlr_screencopy_manager_v1: the compositor copies one
// output, as it shows it at that moment, into a buffer of the program's own
// memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "board/raster.h"
#include "shell/linux/close_signals.h"
#include "shell/wayland/connection.h"

namespace wayland {

enum class ScreencopyResult {
    Captured,
    Failed,          // the compositor could not copy the output, or offered a buffer of no size
    NoUsableFormat,  // no wl_shm buffer in a format the program reads
    NoMemory,        // no memory for the buffer or the picture
    TimedOut,        // the compositor did not answer before the deadline
    CloseRequested,  // a close signal arrived while waiting
};

// How long the capture may wait for the compositor, and what ends it sooner.
struct ScreencopyWait {
    std::chrono::steady_clock::time_point Deadline = std::chrono::steady_clock::time_point::max();
    linux_desktop::CloseSignals* CloseSignals = nullptr;  // watched while waiting, when given
};

struct ScreencopyCapture {
    ScreencopyResult Result = ScreencopyResult::Failed;
    std::shared_ptr<board::Raster> Pixels;  // only when captured
};

// A picture of `width` x `height` of what `output` shows as the user sees
// it, from (0, 0); white where the output is smaller. When there is none,
// the cause is one line on stderr (but for a close request); what the user
// is told is the caller's.
ScreencopyCapture CaptureWithScreencopy(const Connection& connection, const Output& output, std::int32_t width,
                                        std::int32_t height, const ScreencopyWait& wait = {});

// Converts a frame of a 32-bit wl_shm format, `width` x `height` in the
// output's buffer orientation, into 0x00RRGGBB pixels as the user sees them:
// rows taken bottom first when `yInvert`, then turned and mirrored by the
// output's wl_output_transform. False for a format it does not know.
bool ConvertCapturedPixels(const std::uint8_t* bytes, std::int32_t width, std::int32_t height, std::int32_t stride,
                           std::uint32_t format, bool yInvert, std::int32_t transform, board::Raster& picture);

}  // namespace wayland
