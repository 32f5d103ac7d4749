// The capture through the standard protocol, ext_image_copy_capture_manager_v1
// with an output source of ext_output_image_capture_source_manager_v1: a
// session on the output announces the buffers it fills, and one frame of
// it is copied into a buffer of the program's own memory. Built where
// wayland-protocols has the protocol (JUMBREL_IMAGE_COPY_CAPTURE).
#pragma once

#include <cstdint>

#include "shell/wayland/connection.h"
#include "shell/wayland/screencopy.h"

namespace wayland {

// Whether the compositor offers the protocol with output sources.
bool OffersImageCopyCapture(const Globals& globals);

// A picture of `width` x `height` of what `output` shows as the user sees
// it, from (0, 0); white where the output is smaller. The outcomes are
// those of wlr-screencopy's capture; when there is none, the cause is one
// line on stderr (but for a close request).
ScreencopyCapture CaptureWithImageCopy(const Connection& connection, const Output& output, std::int32_t width,
                                       std::int32_t height, const ScreencopyWait& wait = {});

}  // namespace wayland
