#include "shell/wayland/error_box.h"

#include "xdg-shell-client-protocol.h"

namespace wayland {

namespace {

// evdev key codes (linux/input-event-codes.h), whatever the keyboard layout.
constexpr std::uint32_t KeyEscape = 1;
constexpr std::uint32_t KeyEnter = 28;
constexpr std::uint32_t KeySpace = 57;
constexpr std::uint32_t KeyKeypadEnter = 96;

constexpr const char* AppId = "jumbrel";

}  // namespace

ErrorBox::ErrorBox(const Connection& connection, board::TextRenderer& font, const std::string& title,
                   const std::string& message, xdg_toplevel* owner)
    : connection_(connection), picture_(font, message) {
    const Globals& g = connection_.Global();
    surface_ = wl_compositor_create_surface(g.Compositor);
    xdgSurface_ = xdg_wm_base_get_xdg_surface(g.WmBase, surface_);
    static const xdg_surface_listener surfaceListener = {
        .configure =
            [](void* data, xdg_surface* surface, std::uint32_t serial) {
                auto* self = static_cast<ErrorBox*>(data);
                xdg_surface_ack_configure(surface, serial);
                if (self->configured_) return;
                self->configured_ = true;
                self->Show();
            },
    };
    xdg_surface_add_listener(xdgSurface_, &surfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    static const xdg_toplevel_listener toplevelListener = {
        .configure = [](void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {},
        .close = [](void* data, xdg_toplevel*) { static_cast<ErrorBox*>(data)->Dismiss(); },
        .configure_bounds = nullptr,
        .wm_capabilities = nullptr,
    };
    xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
    xdg_toplevel_set_title(toplevel_, title.c_str());
    xdg_toplevel_set_app_id(toplevel_, AppId);
    if (owner != nullptr) xdg_toplevel_set_parent(toplevel_, owner);
    // Of one size only: a dialog the compositor floats.
    const board::Raster& canvas = picture_.Canvas();
    xdg_toplevel_set_min_size(toplevel_, canvas.Width(), canvas.Height());
    xdg_toplevel_set_max_size(toplevel_, canvas.Width(), canvas.Height());
    wl_surface_commit(surface_);
    wl_display_flush(connection_.Display());
}

ErrorBox::~ErrorBox() {
    if (wl_display_get_error(connection_.Display()) != 0) return;
    xdg_toplevel_destroy(toplevel_);
    xdg_surface_destroy(xdgSurface_);
    wl_surface_destroy(surface_);
    buffer_.reset();
    wl_display_flush(connection_.Display());
}

void ErrorBox::Show() {
    if (!configured_) return;
    const board::Raster& canvas = picture_.Canvas();
    // A new buffer for every change: the box changes only when its button is
    // pressed or let go, and the last buffer may still be the compositor's.
    auto buffer = ShmBuffer::Create(connection_.Global().Shm, canvas.Width(), canvas.Height(), canvas.Width() * 4,
                                    WL_SHM_FORMAT_XRGB8888);
    if (!buffer) return;
    buffer->Pixels().AssignPixels(canvas);
    wl_surface_attach(surface_, buffer->Handle(), 0, 0);
    wl_surface_damage_buffer(surface_, 0, 0, canvas.Width(), canvas.Height());
    wl_surface_commit(surface_);
    buffer_ = std::move(buffer);
}

void ErrorBox::KeyPressed(std::uint32_t key) {
    if (key == KeyEnter || key == KeyKeypadEnter || key == KeyEscape || key == KeySpace) Dismiss();
}

void ErrorBox::LeftButton(bool pressed, std::int32_t x, std::int32_t y) {
    const bool inside = picture_.InButton(x, y);
    if (!pressed && inside && picture_.SetPressed(false)) {
        Dismiss();
        return;
    }
    if (picture_.SetPressed(pressed && inside)) Show();
}

}  // namespace wayland
