/*
 * Turns the server's asynchronous errors into lines for stderr and holds back the ones that would
 * only be noise. Windows reported through WindowGone are remembered, and LineFor checks each error
 * against them before it looks at the kinds already told.
 */
#include "shell/x11/request_errors.h"

#include <algorithm>
#include <cstdio>

#include "shell/x11/display.h"

namespace x11 {

namespace {

// The errors a request on a window that no longer exists gets.
constexpr std::uint8_t BadWindow = 3;
constexpr std::uint8_t BadDrawable = 9;

}  // namespace

std::string RequestErrorText(const xcb_generic_error_t& error) {
    char resource[16];
    std::snprintf(resource, sizeof resource, "0x%x", unsigned(error.resource_id));
    return XErrorText(error) + ", request " + std::to_string(error.major_code) + "." +
           std::to_string(error.minor_code) + ", resource " + resource;
}

void RequestErrors::WindowGone(xcb_window_t window) {
    if (std::find(gone_.begin(), gone_.end(), window) == gone_.end()) gone_.push_back(window);
}

std::optional<std::string> RequestErrors::LineFor(const xcb_generic_error_t& error) {
    if ((error.error_code == BadWindow || error.error_code == BadDrawable) &&
        std::find(gone_.begin(), gone_.end(), error.resource_id) != gone_.end())
        return std::nullopt;
    if (silent_) return std::nullopt;
    const Kind kind{error.error_code, error.major_code, error.minor_code, error.resource_id};
    // Looked up before the limit is tested, so a repeat of a known kind never uses up the closing
    // line.
    if (std::find(told_.begin(), told_.end(), kind) != told_.end()) return std::nullopt;
    // The first new kind after 16 gets this notice instead of its own text, and silent_ then mutes
    // everything later.
    if (told_.size() == KindsToTell) {
        silent_ = true;
        return "the X server refused more requests; further errors are not shown";
    }
    told_.push_back(kind);
    return "the X server refused a request: " + RequestErrorText(error);
}

}  // namespace x11
