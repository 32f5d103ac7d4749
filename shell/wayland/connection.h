// The connection to the Wayland compositor and the globals the backend
// binds once: the compositor, shared memory, the shell, the outputs, the
// capture protocol and the scaling helpers. A failed connection becomes
// shell::EDisplayLost.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/raster.h"

struct xdg_wm_base;
struct zwlr_screencopy_manager_v1;
struct wp_viewporter;
struct wp_fractional_scale_manager_v1;

namespace wayland {

// How this backend's lines on stderr begin.
inline constexpr std::string_view Backend = "Wayland";

struct Output {
    wl_output* Handle = nullptr;
    std::uint32_t Name = 0;      // the registry's name of the global
    std::int32_t X = 0, Y = 0;   // position in the compositor's space
    std::int32_t ModeWidth = 0;  // the current mode, in physical pixels
    std::int32_t ModeHeight = 0;
    std::int32_t HeightMm = 0;
    std::int32_t Transform = 0;  // wl_output_transform
    std::int32_t Scale = 1;
    // The mode as the output shows it: turned a quarter for 90 and 270 degrees.
    std::int32_t Width() const { return Transform % 2 != 0 ? ModeHeight : ModeWidth; }
    std::int32_t Height() const { return Transform % 2 != 0 ? ModeWidth : ModeHeight; }
};

struct Globals {
    wl_compositor* Compositor = nullptr;
    std::uint32_t CompositorVersion = 0;
    wl_shm* Shm = nullptr;
    xdg_wm_base* WmBase = nullptr;
    wl_seat* Seat = nullptr;
    std::uint32_t SeatCapabilities = 0;  // wl_seat_capability bits
    zwlr_screencopy_manager_v1* Screencopy = nullptr;
    std::uint32_t ScreencopyVersion = 0;
    wp_viewporter* Viewporter = nullptr;
    wp_fractional_scale_manager_v1* FractionalScale = nullptr;
};

class Connection {
public:
    // Takes over an open display; `name` is the display's name for messages.
    Connection(wl_display* display, std::string name);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    wl_display* Display() const { return display_; }
    const Globals& Global() const { return globals_; }
    const std::string& Name() const { return name_; }

    // The primary screen: the first output the compositor announced. Null
    // when there is none.
    const Output* PrimaryOutput() const;
    // Every output still announced, the primary first.
    std::vector<const Output*> Outputs() const;

    // Throws shell::EDisplayLost once the connection has failed.
    void Check() const;
    // Sends what is queued and waits until the compositor answered it.
    void Roundtrip() const;
    // The message for a lost connection.
    std::string LostMessage() const;

    // Called whenever the seat gains or loses its keyboard or pointer.
    std::function<void()> SeatChanged;

private:
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void GlobalRemove(void* data, wl_registry* registry, std::uint32_t name);

    wl_display* display_;
    std::string name_;
    wl_registry* registry_ = nullptr;
    Globals globals_;
    std::vector<std::unique_ptr<Output>> outputs_;
};

// The display's name for messages: WAYLAND_DISPLAY, or the default socket's.
std::string DisplayName();

// Connects to the compositor WAYLAND_DISPLAY (or the default socket) names;
// null when there is none to connect to, without a word on stderr.
wl_display* ConnectQuietly();

}  // namespace wayland
