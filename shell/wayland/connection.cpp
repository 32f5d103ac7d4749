#include "shell/wayland/connection.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#if JUMBREL_HAVE_FRACTIONAL_SCALE
#include "fractional-scale-v1-client-protocol.h"
#endif
#include "shell/errors.h"
#include "shell/os_error.h"
#include "viewporter-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {

namespace {

// damage_buffer and set_buffer_scale came with version 4 of wl_compositor.
constexpr std::uint32_t WantedCompositorVersion = 4;
constexpr std::uint32_t WantedOutputVersion = 3;
constexpr std::uint32_t WantedScreencopyVersion = 3;
constexpr std::uint32_t WantedSeatVersion = 5;

const xdg_wm_base_listener WmBaseListener = {
    .ping = [](void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); },
};

const wl_output_listener OutputListener = {
    .geometry =
        [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t heightMm, std::int32_t,
           const char*, const char*, std::int32_t transform) {
            auto* output = static_cast<Output*>(data);
            output->X = x;
            output->Y = y;
            output->HeightMm = heightMm;
            output->Transform = transform;
        },
    .mode =
        [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
            if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
            auto* output = static_cast<Output*>(data);
            output->ModeWidth = width;
            output->ModeHeight = height;
        },
    .done = [](void*, wl_output*) {},
    .scale = [](void* data, wl_output*,
                std::int32_t factor) { static_cast<Output*>(data)->Scale = std::max(1, factor); },
    // Later versions only.
    .name = nullptr,
    .description = nullptr,
};

template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t wanted) {
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

}  // namespace

std::string DisplayName() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && *name != '\0' ? name : "wayland-0";
}

wl_display* ConnectQuietly() {
    // Without a runtime directory the library would complain on stderr
    // about it, although the program then goes on to X11 quietly.
    const char* socket = std::getenv("WAYLAND_SOCKET");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string name = DisplayName();
    const bool absolute = !name.empty() && name.front() == '/';
    if ((socket == nullptr || *socket == '\0') && (runtime == nullptr || *runtime == '\0') && !absolute) return nullptr;
    return wl_display_connect(nullptr);
}

Connection::Connection(wl_display* display, std::string name) : display_(display), name_(std::move(name)) {
    static const wl_registry_listener listener = {.global = &Connection::Global,
                                                  .global_remove = &Connection::GlobalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    // The globals, then what the outputs say about themselves.
    Roundtrip();
    Roundtrip();
}

Connection::~Connection() {
    for (const auto& output : outputs_) {
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(output->Handle)) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(output->Handle);
        else wl_output_destroy(output->Handle);
    }
#if JUMBREL_HAVE_FRACTIONAL_SCALE
    if (globals_.FractionalScale != nullptr) wp_fractional_scale_manager_v1_destroy(globals_.FractionalScale);
#endif
    if (globals_.Viewporter != nullptr) wp_viewporter_destroy(globals_.Viewporter);
    if (globals_.Screencopy != nullptr) zwlr_screencopy_manager_v1_destroy(globals_.Screencopy);
    if (globals_.Seat != nullptr) wl_seat_destroy(globals_.Seat);
    if (globals_.WmBase != nullptr) xdg_wm_base_destroy(globals_.WmBase);
    if (globals_.Shm != nullptr) wl_shm_destroy(globals_.Shm);
    if (globals_.Compositor != nullptr) wl_compositor_destroy(globals_.Compositor);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

void Connection::Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                        std::uint32_t version) {
    auto* self = static_cast<Connection*>(data);
    Globals& g = self->globals_;
    const std::string_view which(interface);
    if (which == wl_compositor_interface.name && g.Compositor == nullptr) {
        g.Compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, WantedCompositorVersion);
        g.CompositorVersion = std::min(version, WantedCompositorVersion);
    } else if (which == wl_shm_interface.name && g.Shm == nullptr) {
        g.Shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    } else if (which == xdg_wm_base_interface.name && g.WmBase == nullptr) {
        g.WmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
        xdg_wm_base_add_listener(g.WmBase, &WmBaseListener, nullptr);
    } else if (which == wl_seat_interface.name && g.Seat == nullptr) {
        g.Seat = Bind<wl_seat>(registry, name, &wl_seat_interface, version, WantedSeatVersion);
        static const wl_seat_listener seatListener = {
            .capabilities =
                [](void* data, wl_seat*, std::uint32_t capabilities) {
                    auto* connection = static_cast<Connection*>(data);
                    connection->globals_.SeatCapabilities = capabilities;
                    if (connection->SeatChanged) connection->SeatChanged();
                },
            .name = [](void*, wl_seat*, const char*) {},
        };
        wl_seat_add_listener(g.Seat, &seatListener, self);
    } else if (which == wl_output_interface.name) {
        auto output = std::make_unique<Output>();
        output->Name = name;
        output->Handle = Bind<wl_output>(registry, name, &wl_output_interface, version, WantedOutputVersion);
        wl_output_add_listener(output->Handle, &OutputListener, output.get());
        self->outputs_.push_back(std::move(output));
    } else if (which == zwlr_screencopy_manager_v1_interface.name && g.Screencopy == nullptr) {
        g.Screencopy = Bind<zwlr_screencopy_manager_v1>(registry, name, &zwlr_screencopy_manager_v1_interface, version,
                                                        WantedScreencopyVersion);
        g.ScreencopyVersion = std::min(version, WantedScreencopyVersion);
    } else if (which == wp_viewporter_interface.name && g.Viewporter == nullptr) {
        g.Viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
    }
#if JUMBREL_HAVE_FRACTIONAL_SCALE
    else if (which == wp_fractional_scale_manager_v1_interface.name && g.FractionalScale == nullptr) {
        g.FractionalScale =
            Bind<wp_fractional_scale_manager_v1>(registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
    }
#endif
}

void Connection::GlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<Connection*>(data);
    // An output unplugged: it is no screen any more. The proxy stays until
    // the connection ends, as a surface may still name it.
    for (auto& output : self->outputs_)
        if (output->Name == name) output->Name = 0;
}

const Output* Connection::PrimaryOutput() const {
    for (const auto& output : outputs_)
        if (output->Name != 0) return output.get();
    return nullptr;
}

std::vector<const Output*> Connection::Outputs() const {
    std::vector<const Output*> outputs;
    for (const auto& output : outputs_)
        if (output->Name != 0) outputs.push_back(output.get());
    return outputs;
}

std::string Connection::LostMessage() const {
    std::string message = "lost the connection to display \"" + name_ + "\"";
    if (const int error = wl_display_get_error(display_); error != 0 && error != EPROTO)
        message += ": " + shell::ErrnoText(error);
    else if (error == EPROTO) message += ": protocol error";
    return message;
}

void Connection::Check() const {
    if (wl_display_get_error(display_) != 0) throw shell::EDisplayLost(LostMessage());
}

void Connection::Roundtrip() const {
    if (wl_display_roundtrip(display_) < 0) throw shell::EDisplayLost(LostMessage());
}

}  // namespace wayland
