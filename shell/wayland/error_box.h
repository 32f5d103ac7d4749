// The modal error box on Wayland: a small toplevel of its own, parented to
// the main window when there is one, showing the shared error box picture.
// Enter, Escape, Space, a click on OK or the compositor's close dismiss it.
#pragma once

#include <wayland-client.h>

#include <memory>
#include <string>

#include "shell/linux/error_box_picture.h"
#include "shell/linux/open_boxes.h"
#include "shell/wayland/connection.h"
#include "shell/wayland/owned_proxy.h"
#include "shell/wayland/shm_buffer.h"
#include "shell/wayland/xdg_window.h"

namespace wayland {

class ErrorBox final : public linux_desktop::ModalBox {
public:
    ErrorBox(const Connection& connection, board::TextRenderer& font, const std::string& title,
             const std::string& message, xdg_toplevel* owner);

    wl_surface* Surface() const { return xdg_.Surface.get(); }

    // A key went down while the box had the keyboard (an evdev key code).
    void KeyPressed(std::uint32_t key);
    // The left button went down or up at (x, y) of the box.
    void LeftButton(bool pressed, std::int32_t x, std::int32_t y);

private:
    static void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial);
    static const xdg_surface_listener SurfaceListener;
    static const xdg_toplevel_listener ToplevelListener;

    void Show();

    const Connection& connection_;
    linux_desktop::ErrorBoxPicture picture_;
    bool configured_ = false;
    // Torn down in the reverse order, the buffer after the surface, and the
    // destroy requests sent at once.
    FlushWhenDone flush_;
    std::unique_ptr<ShmBuffer> buffer_;
    XdgWindow xdg_;
};

}  // namespace wayland
