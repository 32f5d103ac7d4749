// Xwayland, the X server a Wayland desktop runs for its X11 programs, keeps
// no picture of that desktop in its root window: what the program would
// capture there is not what the user sees. The program runs on the Wayland
// desktop itself whenever it answers; this is what it says when it does not.
#pragma once

#include <string>

namespace x11 {

// The error box's text on Xwayland.
inline constexpr const char* XwaylandMessage =
    "Cannot capture the screen: this X display is Xwayland, whose root window holds no picture of the "
    "Wayland desktop. Start jumbrel on the Wayland session itself: from a terminal of that session, or with "
    "WAYLAND_DISPLAY set to the session's socket (WAYLAND_DISPLAY=wayland-0 jumbrel)";

// Why no Wayland compositor answered, from the settings the connection was
// made by: WAYLAND_DISPLAY and XDG_RUNTIME_DIR, each null when not set.
std::string NoWaylandReason(const char* waylandDisplay, const char* runtimeDir);

}  // namespace x11
