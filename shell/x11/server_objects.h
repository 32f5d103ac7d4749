// The owners of what the backend holds on the X server: the connection, and
// the windows and graphics contexts it creates. Each frees its object once;
// after the connection broke nothing is sent, as the server has freed
// everything of this client already.
#pragma once

#include <xcb/xcb.h>

#include <memory>

namespace x11 {

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
// The connection, closed when its owner goes.
using UniqueConnection = std::unique_ptr<xcb_connection_t, Disconnect>;

// A graphics context.
class OwnedGc {
public:
    OwnedGc() = default;
    OwnedGc(xcb_connection_t* connection, xcb_gcontext_t id) : connection_(connection), id_(id) {}
    ~OwnedGc() { Reset(); }
    OwnedGc(OwnedGc&& other) noexcept;
    OwnedGc& operator=(OwnedGc&& other) noexcept;

    xcb_gcontext_t Id() const { return id_; }
    // Frees it; nothing is left to own.
    void Reset();

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_gcontext_t id_ = 0;
};

// A top-level window with the graphics context that draws on it.
class OwnedWindow {
public:
    OwnedWindow() = default;
    OwnedWindow(xcb_connection_t* connection, xcb_window_t window, xcb_gcontext_t gc)
        : connection_(connection), window_(window), gc_(connection, gc) {}
    ~OwnedWindow() { Reset(); }
    OwnedWindow(OwnedWindow&& other) noexcept;
    OwnedWindow& operator=(OwnedWindow&& other) noexcept;

    // 0 when there is none.
    xcb_window_t Id() const { return window_; }
    xcb_gcontext_t Gc() const { return gc_.Id(); }
    explicit operator bool() const { return window_ != 0; }

    // Destroys the window and frees its graphics context. The requests go
    // out with the next flush, or the server does it as the connection
    // closes: a flush here would block while the server does not read.
    void Reset();
    // Another client destroyed the window: only its graphics context is left to free.
    void WindowGone();

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    OwnedGc gc_;
};

}  // namespace x11
