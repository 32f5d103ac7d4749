// What a top-level window tells the window manager about itself: names,
// class, owner process, protocols, size hints, decorations and icon.
#pragma once

#include <xcb/xcb.h>

#include <string>

#include "board/raster.h"
#include "shell/x11/display.h"

namespace x11 {

enum class WindowKind { Normal, Dialog };

struct TopLevelDescription {
    WindowKind Kind = WindowKind::Normal;
    std::string Title;
    board::Rect Bounds;        // root coordinates
    bool FixedSize = false;    // min = max = the bounds' size
    bool UserPlaced = false;   // USPosition/USSize: the bounds are the user's will, not a hint
    bool Undecorated = false;  // no frame, title bar or buttons
    // Covers its monitor: asks the window manager for fullscreen, above
    // docks and panels while it is active, and the compositor to leave it
    // unredirected. It keeps its bounds where nobody grants that.
    bool Fullscreen = false;
    xcb_window_t TransientFor = 0;  // the window a dialog belongs to, or none
};

// Sets every property of a top-level window before it is mapped.
void DescribeTopLevel(const Display& display, xcb_window_t window, const TopLevelDescription& description);

// Asks the window manager of a mapped fullscreen window to keep it on the
// monitor of that number (_NET_WM_FULLSCREEN_MONITORS, Xinerama's numbering).
void KeepFullscreenOn(const Display& display, xcb_window_t window, std::uint32_t monitor);

// Answers the window manager's _NET_WM_PING; returns false for other messages.
bool AnswerPing(const Display& display, const xcb_client_message_event_t& message);
// A WM_DELETE_WINDOW from the window manager or another client.
bool IsDeleteRequest(const Display& display, const xcb_client_message_event_t& message);

}  // namespace x11
