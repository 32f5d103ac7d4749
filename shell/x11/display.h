// The connection to the X server and what the backend reads from it once:
// the screen, the atoms it names things by; the one way every call site asks
// the server for a reply, and the checks that turn a dead connection into
// shell::EDisplayLost.
#pragma once

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "board/raster.h"
#include "shell/x11/server_objects.h"

namespace x11 {

// How this backend names itself on stderr (see shell/stderr_line.h).
inline constexpr std::string_view Backend = "X11";

// XCB hands replies and errors out as malloc'ed blocks.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// XCB's reason for a failed connection where it says more than that the
// stream broke; empty for a broken stream or a working connection.
std::string_view ConnectionErrorText(xcb_connection_t* connection);

// "X error 11 (BadAlloc)": the code of the server's error and, for the core
// protocol's, its name.
std::string XErrorText(const xcb_generic_error_t& error);

struct Atoms {
    xcb_atom_t WmProtocols = 0;
    xcb_atom_t WmDeleteWindow = 0;
    xcb_atom_t WmState = 0;
    xcb_atom_t NetWmPing = 0;
    xcb_atom_t NetWmName = 0;
    xcb_atom_t NetWmPid = 0;
    xcb_atom_t NetWmIcon = 0;
    xcb_atom_t NetWmWindowType = 0;
    xcb_atom_t NetWmWindowTypeNormal = 0;
    xcb_atom_t NetWmWindowTypeDialog = 0;
    xcb_atom_t NetWmState = 0;
    xcb_atom_t NetWmStateModal = 0;
    xcb_atom_t NetWmStateFullscreen = 0;
    xcb_atom_t NetWmFullscreenMonitors = 0;
    xcb_atom_t NetWmBypassCompositor = 0;
    xcb_atom_t NetSupported = 0;
    xcb_atom_t NetSupportingWmCheck = 0;
    xcb_atom_t MotifWmHints = 0;
    xcb_atom_t Utf8String = 0;
    xcb_atom_t NetWmCmScreen = 0;  // _NET_WM_CM_Sn of the program's screen n
};

class Display {
public:
    // Takes over an open connection; `name` is the display's name for messages.
    Display(UniqueConnection connection, int screenNumber, std::string name);
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    xcb_connection_t* Connection() const { return connection_.get(); }
    const xcb_screen_t& Screen() const { return *screen_; }
    xcb_window_t Root() const { return screen_->root; }
    const Atoms& Atom() const { return atoms_; }
    const std::string& Name() const { return name_; }

    // Throws shell::EDisplayLost once the connection has failed:
    // "lost the connection to display ":0"", after "<call>: " when a call
    // is named.
    void CheckConnection(std::string_view call = {}) const;

    // The reply to a request, `reply` being XCB's reply function for its
    // cookie (xcb_get_property_reply for xcb_get_property's). Nothing when
    // the server answered with an error, which is freed here: every caller
    // has a fallback for a refusal. A broken connection throws
    // shell::EDisplayLost naming `call` ("cannot read WM_STATE").
    template <typename R, typename Cookie>
    Reply<R> Ask(Cookie cookie, R* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**),
                 std::string_view call) const {
        xcb_generic_error_t* error = nullptr;
        Reply<R> answer(reply(Connection(), cookie, &error));
        std::free(error);
        if (!answer) CheckConnection(call);
        return answer;
    }

    // The server's error for a checked request without a reply, nothing
    // when it carried it out; a broken connection throws as Ask does.
    Reply<xcb_generic_error_t> Check(xcb_void_cookie_t cookie, std::string_view call) const;
    // Flushes the output queue, then checks the connection.
    void Flush() const;

    // The primary monitor's rectangle in root coordinates, asked anew on
    // every call: RandR's primary monitor, else the root window.
    board::Rect PrimaryMonitor() const { return PrimaryMonitorPlace().Bounds; }
    struct MonitorPlace {
        board::Rect Bounds;
        // Its place in RandR's list, which is Xinerama's and so the window
        // manager's numbering of monitors; none for the root window.
        std::optional<std::uint32_t> Index;
        xcb_atom_t Name = XCB_ATOM_NONE;  // RandR's name of it, or of the first monitor for the root window
    };
    MonitorPlace PrimaryMonitorPlace() const;
    // What shows that the server is Xwayland, whose root window holds no
    // picture of the Wayland desktop ("the XWAYLAND extension", "its RandR
    // monitor XWAYLAND0"); empty for any other server.
    // `primary` is what PrimaryMonitorPlace gave.
    std::string XwaylandSign(const MonitorPlace& primary) const;
    // Whether the window manager lists `atom` in _NET_SUPPORTED; asked anew.
    bool WindowManagerSupports(xcb_atom_t atom) const;
    // Xft.dpi from the resource database as it was when the connection was
    // opened, else the screen's height in millimetres, else 96.
    std::int32_t DpiY() const;

    // A property of 8-bit or 32-bit items.
    void SetProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                     std::uint32_t count, const void* data) const;
    void SetString(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::string& text) const;

private:
    // Interns the atoms of Atoms, all in one round trip.
    void InternAtoms();
    // Sends RandR's version request, whose answer HasRandrMonitors reads.
    void AskRandrVersion();
    bool HasRandrMonitors() const;

    UniqueConnection connection_;
    const xcb_screen_t* screen_ = nullptr;
    int screenNumber_ = 0;  // the number of screen_ among the server's
    std::string name_;
    Atoms atoms_;
    mutable std::optional<bool> hasRandrMonitors_;
    std::optional<xcb_randr_query_version_cookie_t> randrVersion_;
    xcb_get_property_cookie_t resources_{};  // the resource database, read once by DpiY
    mutable std::optional<std::int32_t> dpiY_;
    bool hasXwaylandExtension_ = false;
};

}  // namespace x11
