/*
 * Moves and frees the ids of server objects. Id 0 means nothing is owned: moves and resets leave
 * it behind, so no object is freed twice, and ids are cleared even when the connection is broken
 * and no request goes out.
 */
#include "shell/x11/server_objects.h"

#include <utility>

namespace x11 {

namespace {

bool Working(xcb_connection_t* connection) {
    return connection != nullptr && xcb_connection_has_error(connection) == 0;
}

}  // namespace

OwnedGc::OwnedGc(OwnedGc&& other) noexcept : connection_(other.connection_), id_(std::exchange(other.id_, 0)) {}

OwnedGc& OwnedGc::operator=(OwnedGc&& other) noexcept {
    if (this != &other) {
        // Frees the object held so far, whose id is about to be overwritten.
        Reset();
        connection_ = other.connection_;
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void OwnedGc::Reset() {
    if (id_ != 0 && Working(connection_)) xcb_free_gc(connection_, id_);
    id_ = 0;
}

OwnedWindow::OwnedWindow(OwnedWindow&& other) noexcept
    : connection_(other.connection_), window_(std::exchange(other.window_, 0)), gc_(std::move(other.gc_)) {}

OwnedWindow& OwnedWindow::operator=(OwnedWindow&& other) noexcept {
    if (this != &other) {
        Reset();
        connection_ = other.connection_;
        window_ = std::exchange(other.window_, 0);
        gc_ = std::move(other.gc_);
    }
    return *this;
}

void OwnedWindow::Reset() {
    // Comes before the early return, so the context is freed even when there is no window.
    gc_.Reset();
    if (window_ == 0) return;
    if (Working(connection_)) xcb_destroy_window(connection_, window_);
    window_ = 0;
}

void OwnedWindow::WindowGone() {
    gc_.Reset();
    window_ = 0;
}

}  // namespace x11
