// The one picture of the screen the Wayland backend takes: through the
// compositor's capture protocol where it offers one, else through the
// desktop portal. Failures become the error box's messages, which say what
// the user can do about them.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "board/raster.h"
#include "shell/linux/close_signals.h"
#include "shell/wayland/connection.h"

namespace wayland {

struct ScreenCapture {
    // The primary output's picture, of the size asked for; null when a close
    // request ended the capture first.
    std::shared_ptr<board::Raster> Pixels;
    bool CloseRequested = false;  // a close signal arrived while the capture waited
};

// A picture of `width` x `height` of the primary output. Throws shell::Exception
// with the message of the error box when there is none to be had.
ScreenCapture CapturePrimaryOutput(const Connection& connection, std::int32_t width, std::int32_t height,
                                   linux_desktop::CloseSignals& closeSignals);

// The error box's text for a portal that refused the screenshot, with the
// hint that helps on the desktop XDG_CURRENT_DESKTOP names; on KDE Plasma, the
// packages of the Qt that KDE_SESSION_VERSION tells the Plasma is built on.
const char* RefusedScreenshotMessage(std::string_view currentDesktop, std::string_view kdeSessionVersion);

// The error box's text for a portal that cancelled every screenshot asked
// for without a dialog: what to check on the desktop XDG_CURRENT_DESKTOP names.
const char* CancelledScreenshotMessage(std::string_view currentDesktop);

}  // namespace wayland
