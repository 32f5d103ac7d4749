/*
 * Words the reason for stderr by testing the two settings in turn, counting an empty one as unset.
 */
#include "shell/x11/xwayland.h"

namespace x11 {

namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

std::string NoWaylandReason(const char* waylandDisplay, const char* runtimeDir) {
    if (IsSet(waylandDisplay))
        return "no Wayland compositor answers at WAYLAND_DISPLAY \"" + std::string(waylandDisplay) + "\"";
    if (!IsSet(runtimeDir)) return "neither WAYLAND_DISPLAY nor XDG_RUNTIME_DIR is set";
    // Without WAYLAND_DISPLAY, Wayland clients fall back to the socket name wayland-0.
    return "WAYLAND_DISPLAY is not set and no Wayland compositor answers at " + std::string(runtimeDir) + "/wayland-0";
}

}  // namespace x11
