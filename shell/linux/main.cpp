// jumbrel on a Linux desktop: on the Wayland compositor when one answers
// (WAYLAND_DISPLAY, or the default socket), else on the X display DISPLAY
// names; build that platform and run the program.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "shell/application.h"
#include "shell/errors.h"
#include "shell/wayland/connection.h"
#include "shell/wayland/wayland_platform.h"
#include "shell/x11/display.h"
#include "shell/x11/x11_platform.h"

namespace {

int RunOnWayland(wl_display* display) {
    wayland::WaylandPlatform platform(std::make_unique<wayland::Connection>(display, wayland::DisplayName()));
    return shell::RunJumbrel(platform);
}

int RunOnX11() {
    const char* variable = std::getenv("DISPLAY");
    const std::string name = variable != nullptr ? variable : "";
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection) != 0) {
        // There is no display to show an error box on.
        std::fprintf(stderr, "jumbrel: cannot open display \"%s\"\n", name.c_str());
        xcb_disconnect(connection);
        return 1;
    }
    x11::X11Platform platform(std::make_unique<x11::Display>(connection, screen, name));
    return shell::RunJumbrel(platform);
}

}  // namespace

int main() {
    try {
        if (wl_display* display = wayland::ConnectQuietly()) return RunOnWayland(display);
        return RunOnX11();
    } catch (const shell::EDisplayLost& e) {
        std::fprintf(stderr, "jumbrel: %s\n", e.what());
        return 1;
    }
}
