// The capture through zwlr_screencopy_manager_v1: the compositor copies one
// output, as it shows it at that moment, into a buffer of the program's own
// memory.
#pragma once

#include "board/raster.h"
#include "shell/wayland/connection.h"

namespace wayland {

// Copies `output` into `picture`, from (0, 0) at the smaller of the two
// sizes. Returns false, with the picture as it was, when the compositor
// could not copy it or gave a format the program does not read.
bool CaptureWithScreencopy(const Connection& connection, const Output& output, board::Raster& picture);

// Converts rows of a 32-bit wl_shm format into 0x00RRGGBB pixels, flipped
// top to bottom when `yInvert`; false for a format it does not know.
bool ConvertCapturedPixels(const std::uint8_t* bytes, std::int32_t width, std::int32_t height, std::int32_t stride,
                           std::uint32_t format, bool yInvert, board::Raster& picture);

}  // namespace wayland
