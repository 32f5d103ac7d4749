// jumbrel on a Wayland compositor: connect, build the platform, run the program.
#include <cstdio>
#include <memory>

#include "shell/application.h"
#include "shell/errors.h"
#include "shell/wayland/connection.h"
#include "shell/wayland/wayland_platform.h"

int main() {
    wl_display* display = wayland::ConnectQuietly();
    if (display == nullptr) {
        std::fprintf(stderr, "jumbrel: cannot connect to the Wayland display \"%s\"\n",
                     wayland::DisplayName().c_str());
        return 1;
    }
    try {
        // The platform lives inside the try block, so when the display is lost it is already
        // destroyed by the time the handler prints.
        wayland::WaylandPlatform platform(std::make_unique<wayland::Connection>(display, wayland::DisplayName()));
        return shell::RunJumbrel(platform);
    } catch (const shell::EDisplayLost& e) {
        // Only a lost display is handled here, with exit status 1; an exception of another type
        // leaves main uncaught.
        std::fprintf(stderr, "jumbrel: %s\n", e.what());
        return 1;
    }
}
