// The modal error box on Wayland: a small toplevel of its own, parented to
// the main window when there is one, showing the shared error box picture.
// Enter, Escape, Space, a click on OK or the compositor's close dismiss it.
#pragma once

#include <wayland-client.h>

#include <memory>
#include <string>

#include "shell/wayland/connection.h"
#include "shell/linux/error_box_picture.h"
#include "shell/linux/open_boxes.h"
#include "shell/wayland/shm_buffer.h"

struct xdg_surface;
struct xdg_toplevel;

namespace wayland {

class ErrorBox final : public linux_desktop::ModalBox {
public:
    ErrorBox(const Connection& connection, board::TextRenderer& font, const std::string& title,
             const std::string& message, xdg_toplevel* owner);
    ~ErrorBox();
    ErrorBox(const ErrorBox&) = delete;
    ErrorBox& operator=(const ErrorBox&) = delete;

    wl_surface* Surface() const { return surface_; }

    // A key went down while the box had the keyboard (an evdev key code).
    void KeyPressed(std::uint32_t key);
    // The left button went down or up at (x, y) of the box.
    void LeftButton(bool pressed, std::int32_t x, std::int32_t y);

private:
    void Show();

    const Connection& connection_;
    linux_desktop::ErrorBoxPicture picture_;
    wl_surface* surface_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    std::unique_ptr<ShmBuffer> buffer_;
    bool configured_ = false;
};

}  // namespace wayland
