// The capture through the desktop portal (org.freedesktop.portal.Screenshot
// on the session bus), for the desktops that offer no capture protocol to
// clients: GNOME and KDE Plasma. The portal writes a PNG of every output for
// the request; it is read into the picture and deleted at once.
#pragma once

#include <chrono>
#include <string>

#include "board/raster.h"

namespace wayland {

enum class PortalResult {
    Captured,
    NoPortal,   // no session bus, or nothing on it that takes screenshots
    Refused,    // the portal said no (the permission is not granted)
    Cancelled,  // the user cancelled it
    TimedOut,
    Unreadable,  // the answer named no PNG that could be read
};

// Asks the portal for a screenshot without any dialog and copies the part
// at (left, top) of the picture's size into `picture`.
PortalResult CaptureWithPortal(std::int32_t left, std::int32_t top, board::Raster& picture,
                               std::chrono::milliseconds deadline);

// The path of a file:// URI, percent-escapes decoded; empty for any other URI.
std::string PathOfFileUri(const std::string& uri);

}  // namespace wayland
