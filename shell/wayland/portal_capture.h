// The capture through the desktop portal (org.freedesktop.portal.Screenshot
// on the session bus), for the desktops that offer no capture protocol to
// clients: GNOME and KDE Plasma. The portal writes one PNG for the request,
// a picture of all outputs together; the primary output's part of it is read
// into the picture and the file deleted at once.
//
// The portal's answer is outside input: it is taken only from the portal
// itself (the bus name that answered the call) and only for this caller's
// request, and the file it names is read only as portal_png.h says. The
// whole exchange, connecting to the bus included, keeps one deadline, and a
// close signal ends it at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "board/raster.h"
#include "shell/linux/close_signals.h"
#include "shell/wayland/portal_layout.h"

namespace wayland {

enum class PortalResult {
    Captured,
    NoPortal,   // no session bus, or nothing on it that takes screenshots
    Refused,    // the portal said no, or failed (the permission is not granted, its desktop's part is missing)
    Cancelled,  // cancelled every time it was asked
    TimedOut,
    Unreadable,      // the answer named no PNG of the outputs that could be read
    CloseRequested,  // a close signal arrived while waiting
};

struct PortalRequest {
    std::vector<OutputPlace> Outputs;  // every output, as the compositor lays them out
    std::size_t Primary = 0;           // the one whose picture is wanted
    std::chrono::milliseconds Deadline{10000};
    linux_desktop::CloseSignals* CloseSignals = nullptr;  // watched while waiting, when given
};

// Asks the portal for a screenshot without any dialog and copies the primary
// output's part of it into `picture`, from its top-left.
PortalResult CaptureWithPortal(const PortalRequest& request, board::Raster& picture);

// The path of a file:// URI, percent-escapes decoded; empty for any other URI.
std::string PathOfFileUri(const std::string& uri);

}  // namespace wayland
