/*
 * Makes the surface, its xdg_surface and its toplevel, each from the one before, then sets
 * listeners, title and app id.
 */
#include "shell/wayland/xdg_window.h"

namespace wayland {

XdgWindow::XdgWindow(const Globals& globals, const xdg_surface_listener& surfaceListener,
                     const xdg_toplevel_listener& toplevelListener, void* data, const char* title)
    : Surface(wl_compositor_create_surface(globals.Compositor.get())),
      XdgSurface(xdg_wm_base_get_xdg_surface(globals.WmBase.get(), Surface.get())),
      Toplevel(xdg_surface_get_toplevel(XdgSurface.get())) {
    // Nothing is committed here: the owner's first commit, without a buffer, brings the configure.
    xdg_surface_add_listener(XdgSurface.get(), &surfaceListener, data);
    xdg_toplevel_add_listener(Toplevel.get(), &toplevelListener, data);
    xdg_toplevel_set_title(Toplevel.get(), title);
    xdg_toplevel_set_app_id(Toplevel.get(), AppId);
}

}  // namespace wayland
