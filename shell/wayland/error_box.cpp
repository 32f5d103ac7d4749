#include "shell/wayland/error_box.h"

#include "shell/stderr_line.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {

namespace {

// evdev key codes (linux/input-event-codes.h), whatever the keyboard layout.
constexpr std::uint32_t KeyEscape = 1;
constexpr std::uint32_t KeyEnter = 28;
constexpr std::uint32_t KeySpace = 57;
constexpr std::uint32_t KeyKeypadEnter = 96;

linux_desktop::BoxKey KeyOf(std::uint32_t key) {
    using linux_desktop::BoxKey;
    switch (key) {
        case KeyEnter:
        case KeyKeypadEnter: return BoxKey::Enter;
        case KeyEscape: return BoxKey::Escape;
        case KeySpace: return BoxKey::Space;
        default: return BoxKey::Other;
    }
}

}  // namespace

const xdg_surface_listener ErrorBox::SurfaceListener = {
    .configure = &ErrorBox::OnSurfaceConfigure,
};

const xdg_toplevel_listener ErrorBox::ToplevelListener = {
    .configure = [](void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {},
    .close = [](void* data, xdg_toplevel*) { static_cast<ErrorBox*>(data)->Dismiss(); },
    .configure_bounds = nullptr,
    .wm_capabilities = nullptr,
};

ErrorBox::ErrorBox(const Connection& connection, board::TextRenderer& font, const std::string& title,
                   const std::string& message, xdg_toplevel* owner)
    : connection_(connection),
      picture_(font, message),
      flush_(connection.Display()),
      xdg_(connection.Global(), SurfaceListener, ToplevelListener, this, title.c_str()) {
    if (owner != nullptr) xdg_toplevel_set_parent(xdg_.Toplevel.get(), owner);
    // Of one size only: a dialog the compositor floats.
    const board::Raster& canvas = picture_.Canvas();
    xdg_toplevel_set_min_size(xdg_.Toplevel.get(), canvas.Width(), canvas.Height());
    xdg_toplevel_set_max_size(xdg_.Toplevel.get(), canvas.Width(), canvas.Height());
    wl_surface_commit(xdg_.Surface.get());
    wl_display_flush(connection_.Display());
}

void ErrorBox::OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto* self = static_cast<ErrorBox*>(data);
    xdg_surface_ack_configure(surface, serial);
    if (self->configured_) return;
    self->configured_ = true;
    self->Show();
}

void ErrorBox::Show() {
    if (!configured_) return;
    const board::Raster& canvas = picture_.Canvas();
    // A new buffer for every change: the box changes only when its button is
    // pressed or let go, and the last buffer may still be the compositor's.
    ShmFailure failure;
    auto buffer = ShmBuffer::Create(connection_.Global().Shm.get(), canvas.Width(), canvas.Height(), canvas.Width() * 4,
                                    WL_SHM_FORMAT_XRGB8888, &failure);
    if (!buffer) {
        // A box that never shows could never be dismissed either: its
        // message is on stderr already, and the program goes on without it.
        if (buffer_ == nullptr) {
            shell::WriteStderrLine(Backend, "cannot make the error box's buffer", failure.Text());
            Dismiss();
        }
        return;
    }
    buffer->Pixels().AssignPixels(canvas);
    wl_surface_attach(xdg_.Surface.get(), buffer->Handle(), 0, 0);
    wl_surface_damage_buffer(xdg_.Surface.get(), 0, 0, canvas.Width(), canvas.Height());
    wl_surface_commit(xdg_.Surface.get());
    buffer_ = std::move(buffer);
}

void ErrorBox::KeyPressed(std::uint32_t key) {
    if (linux_desktop::ErrorBoxPicture::Dismisses(KeyOf(key))) Dismiss();
}

void ErrorBox::LeftButton(bool pressed, std::int32_t x, std::int32_t y) {
    const linux_desktop::BoxAnswer answer = picture_.LeftButton(pressed, x, y);
    if (answer.Dismissed) Dismiss();
    else if (answer.Redraw) Show();
}

}  // namespace wayland
