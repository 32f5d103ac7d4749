// The connection to the Wayland compositor and the globals the backend
// binds once: the compositor, shared memory, the shell, the outputs, the
// capture protocols, the outputs' logical sizes and the scaling helpers. A
// failed connection becomes shell::EDisplayLost.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/raster.h"
#include "fractional-scale-v1-client-protocol.h"
#include "shell/linux/bounded_wait.h"
#include "shell/wayland/owned_proxy.h"
#include "viewporter-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {

class Connection;

// How this backend's lines on stderr begin.
inline constexpr std::string_view Backend = "Wayland";
// The program's app id, by which the desktop knows its windows.
inline constexpr const char* AppId = "jumbrel";

struct Output {
    OwnedProxy<wl_output> Handle;
    // xdg-output's description of the output, where the compositor offers
    // it; declared after the wl_output, so that it goes first.
    OwnedProxy<zxdg_output_v1> Logical;
    const Connection* Owner = nullptr;  // told when the output's state changes
    std::uint32_t RegistryName = 0;     // the registry's number for the global
    std::int32_t X = 0, Y = 0;          // position in the compositor's space
    std::int32_t ModeWidth = 0;         // the current mode, in physical pixels
    std::int32_t ModeHeight = 0;
    std::int32_t HeightMm = 0;
    std::int32_t Transform = 0;  // wl_output_transform
    std::int32_t Scale = 1;
    // The output's place and size in the compositor's logical units, as
    // xdg-output says them; 0 x 0 where the compositor does not.
    bool HasLogicalPosition = false;
    std::int32_t LogicalX = 0, LogicalY = 0;
    std::int32_t LogicalWidth = 0;
    std::int32_t LogicalHeight = 0;
    // Where the output lies among the others: xdg-output's logical position
    // where it says one, else wl_output's.
    std::int32_t LayoutX() const { return HasLogicalPosition ? LogicalX : X; }
    std::int32_t LayoutY() const { return HasLogicalPosition ? LogicalY : Y; }
    // The mode as the output shows it: turned a quarter for 90 and 270 degrees.
    std::int32_t Width() const { return Transform % 2 != 0 ? ModeHeight : ModeWidth; }
    std::int32_t Height() const { return Transform % 2 != 0 ? ModeWidth : ModeHeight; }
};

// The globals the program binds; the ones the compositor does not offer
// stay null. The members are torn down in the reverse of their order here.
struct Globals {
    OwnedProxy<wl_compositor> Compositor;
    std::uint32_t CompositorVersion = 0;  // as bound: 0 when not offered
    OwnedProxy<wl_shm> Shm;
    OwnedProxy<xdg_wm_base> WmBase;
    OwnedProxy<wl_seat> Seat;
    std::uint32_t SeatCapabilities = 0;  // wl_seat_capability bits
    OwnedProxy<zwlr_screencopy_manager_v1> ScreencopyManager;
    std::uint32_t ScreencopyVersion = 0;
#ifdef JUMBREL_IMAGE_COPY_CAPTURE
    // The standard capture protocol: it captures sources, which the output
    // source manager makes of outputs. Both are needed.
    OwnedProxy<ext_image_copy_capture_manager_v1> ImageCopyManager;
    OwnedProxy<ext_output_image_capture_source_manager_v1> OutputSourceManager;
#endif
    OwnedProxy<wp_viewporter> Viewporter;
    OwnedProxy<wp_fractional_scale_manager_v1> FractionalScaleManager;
    OwnedProxy<zxdg_output_manager_v1> XdgOutputManager;
};

// How long the connection's first round trips may wait for the compositor,
// and what ends them sooner.
struct ConnectWait {
    linux_desktop::Deadline Deadline = linux_desktop::NoDeadline;
    linux_desktop::CloseSignals* CloseSignals = nullptr;  // watched while waiting, when given
};

class Connection {
public:
    // Takes over an open display; `name` is the display's name for messages.
    // Reads the globals and what the outputs say of themselves in two round
    // trips: a compositor that does not answer them by the deadline throws
    // shell::EDisplayLost ("display "wayland-1" did not answer"); a close
    // signal ends them early, and CloseRequested says so.
    Connection(wl_display* display, std::string name, const ConnectWait& wait = {});
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    wl_display* Display() const { return display_.get(); }
    const Globals& Global() const { return globals_; }
    const std::string& Name() const { return name_; }

    // The primary screen: the first output the compositor announced. Null
    // when there is none.
    const Output* PrimaryOutput() const;
    // Every output still announced, the primary first.
    std::vector<const Output*> Outputs() const;
    // The output behind a handle an event named; null for one gone.
    const Output* OutputOf(const wl_output* handle) const;

    // Throws shell::EDisplayLost once the connection has failed.
    void Check() const;
    // Whether a close signal ended the first round trips.
    bool CloseRequested() const { return closeRequested_; }

    // Sends what is queued and waits until the compositor answered it.
    void Roundtrip() const;
    // Dispatches `queue` (the display's own when null) until `done`, the
    // deadline or a close signal, whichever comes first: Ready when `done`
    // came to hold, never Failed (that throws shell::EDisplayLost, as a lost
    // connection does). Events of the other queues are read and kept for
    // their own dispatch.
    linux_desktop::Waited DispatchUntil(wl_event_queue* queue, linux_desktop::Deadline deadline,
                                        linux_desktop::CloseSignals* close, const std::function<bool()>& done) const;
    // The message for a lost connection.
    std::string LostMessage() const;

    // Called whenever the seat gains or loses its keyboard or pointer.
    std::function<void()> SeatChanged;
    // Called when an output has told a new state (mode, scale, transform,
    // logical size) and when one went away.
    std::function<void()> OutputsChanged;

private:
    static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version);
    static void OnGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    static void OnSeatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities);
    // Asks xdg-output for the output's logical size, once both are bound.
    void DescribeLogically(Output& output) const;

    static const wl_registry_listener RegistryListener;
    static const wl_seat_listener SeatListener;

    // Torn down in the reverse order: the outputs and globals, the registry,
    // and last the connection itself.
    OwnedProxy<wl_display> display_;
    std::string name_;
    OwnedProxy<wl_registry> registry_;
    Globals globals_;
    std::vector<std::unique_ptr<Output>> outputs_;
    bool closeRequested_ = false;
};

// What keeps the program from showing anything at all on this compositor:
// the first global it cannot do without (a window, its buffers, its shell)
// that is missing or too old, as the line for stderr; empty when there is
// none. The others only cost a feature and are never asked for.
std::string MissingGlobal(const Globals& globals);

// The display's name for messages: WAYLAND_DISPLAY, or the default socket's.
std::string DisplayName();

// Connects to the compositor WAYLAND_DISPLAY (or the default socket) names;
// null when there is none to connect to, without a word on stderr.
wl_display* ConnectQuietly();

}  // namespace wayland
