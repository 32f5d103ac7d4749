// The server's errors for requests sent without a check (the copies, the
// fills, the properties): they arrive among the events. The ones the
// backend expects are left unsaid; any other goes to stderr once for each
// kind, so that a request that fails on every step does not flood it.
#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace x11 {

// "X error 13 (BadGC), request 62.0, resource 0x200003": the error as
// XErrorText names it, with the major and minor opcode of the request that
// failed and the resource the error names.
std::string RequestErrorText(const xcb_generic_error_t& error);

class RequestErrors {
public:
    // How many kinds of error (code, request and resource) are told apart;
    // past them nothing more is said.
    static constexpr std::size_t KindsToTell = 16;

    // A window is gone (another client may have destroyed it): the requests
    // the backend sent it before it heard of that fail, as it expects.
    void WindowGone(xcb_window_t window);

    // The line for stderr for this error, without its newline; nothing for
    // an error the backend expects or of a kind told already.
    std::optional<std::string> LineFor(const xcb_generic_error_t& error);

private:
    struct Kind {
        std::uint8_t Code;
        std::uint8_t Major;
        std::uint16_t Minor;
        std::uint32_t Resource;
        bool operator==(const Kind&) const = default;
    };

    std::vector<xcb_window_t> gone_;
    std::vector<Kind> told_;
    bool silent_ = false;  // as many kinds told as are told apart
};

}  // namespace x11
