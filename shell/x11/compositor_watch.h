// Whether the screen is composited by a compositing manager that redraws
// more of the screen than it reads anew of a window: mutter (GNOME on Xorg)
// and its forks take a window's damage as a bounding box, and leave cells of
// earlier steps on the screen however the damage is cut. Under such a one
// every change repaints the whole window; under any other, or none, only
// what changed.
//
// A compositing manager owns the screen's _NET_WM_CM_Sn selection (EWMH);
// mutter is its own window manager, named on the window manager's check
// window. Both are asked without ever waiting for the answer, the owner again
// every second, for one may start or end while the program runs, and the
// name again whenever the owner changes.
#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <optional>
#include <string_view>

#include "shell/x11/display.h"

namespace x11 {

// mutter's names for itself: "Mutter", "GNOME Shell", Cinnamon's "Mutter (Muffin)".
bool IsMutterFamily(std::string_view windowManagerName);

class CompositorWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto AskEvery = std::chrono::seconds(1);

    explicit CompositorWatch(const Display& display) : display_(display) {}

    // Reads the answers that have come, and asks what is due; `now` is the
    // present moment.
    void Poll(Clock::time_point now);
    // As of the last answers; none yet counts as no.
    bool RepaintsWhole() const { return owner_ != XCB_WINDOW_NONE && mutterFamily_; }

private:
    // Takes the reply to `sequence` if it has come: true, and `answer` set
    // (null for an error), once it has.
    bool Answered(unsigned int sequence, void*& answer) const;
    void PollOwner(Clock::time_point now);
    void PollName();

    const Display& display_;
    std::optional<xcb_get_selection_owner_cookie_t> ownerAsked_;
    std::optional<Clock::time_point> nextOwnerAsk_;
    xcb_window_t owner_ = XCB_WINDOW_NONE;
    // The window manager's name: the check window asked for, then its name.
    std::optional<xcb_get_property_cookie_t> checkAsked_;
    std::optional<xcb_get_property_cookie_t> nameAsked_;
    bool nameDue_ = true;
    bool mutterFamily_ = false;
};

}  // namespace x11
