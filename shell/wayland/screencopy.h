// The capture through zwlr_screencopy_manager_v1: the compositor copies one
// output, as it shows it at that moment, into a buffer of the program's own
// memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "board/raster.h"
#include "shell/linux/close_signals.h"
#include "shell/wayland/connection.h"
#include "shell/wayland/shm_buffer.h"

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

// What the capture through ext-image-copy-capture shares with this one.

// Whether ConvertCapturedPixels reads frames of this wl_shm format.
bool IsReadableShmFormat(std::uint32_t format);

// "wl_shm format 0x34324742 (BG24)": the code, and its four letters where it is made of them.
std::string ShmFormatName(std::uint32_t format);

// "1366x768", for the lines on stderr.
std::string SizeText(std::int64_t width, std::int64_t height);

// The picture of `width` x `height` of a frame copied into `buffer` in a
// readable `format`, as ConvertCapturedPixels reads it; the buffer's own
// memory where the frame is that picture already. Null when there is no
// memory for it.
std::shared_ptr<board::Raster> PictureOfFrame(std::shared_ptr<ShmBuffer> buffer, std::uint32_t format, bool yInvert,
                                              std::int32_t transform, std::int32_t width, std::int32_t height);

// How a wait for the compositor on a capture's own queue ended.
}  // namespace wayland
