// A surface in the xdg-shell role of a toplevel window, titled and known by
// the program's app id: what the main window and every error box start
// from. The three objects go in the reverse order they were made in.
#pragma once

#include "shell/wayland/connection.h"
#include "shell/wayland/owned_proxy.h"

namespace wayland {

struct XdgWindow {
    // The listeners get `data`.
    XdgWindow(const Globals& globals, const xdg_surface_listener& surfaceListener,
              const xdg_toplevel_listener& toplevelListener, void* data, const char* title);

    OwnedProxy<wl_surface> Surface;
    OwnedProxy<xdg_surface> XdgSurface;
    OwnedProxy<xdg_toplevel> Toplevel;
};

}  // namespace wayland
