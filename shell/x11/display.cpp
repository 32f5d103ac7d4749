#include "shell/x11/display.h"

#include <xcb/randr.h>

#include <cmath>
#include <cstring>
#include <string_view>

#include "shell/errors.h"
#include "shell/x11/dpi_source.h"

namespace x11 {

namespace {

// RandR's monitor list arrived with version 1.5.
constexpr std::uint32_t RandrMajor = 1;
constexpr std::uint32_t RandrMinorWithMonitors = 5;

const xcb_screen_t* ScreenOf(xcb_connection_t* connection, int number) {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i)
        if (i == number) return it.data;
    return nullptr;
}

}  // namespace

Display::Display(xcb_connection_t* connection, int screenNumber, std::string name)
    : connection_(connection), name_(std::move(name)) {
    CheckConnection();
    screen_ = ScreenOf(connection_, screenNumber);
    if (screen_ == nullptr) screen_ = ScreenOf(connection_, 0);
    if (screen_ == nullptr) throw shell::EDisplayLost("display \"" + name_ + "\" has no screen");
    atoms_.WmProtocols = Intern("WM_PROTOCOLS");
    atoms_.WmDeleteWindow = Intern("WM_DELETE_WINDOW");
    atoms_.WmState = Intern("WM_STATE");
    atoms_.NetWmPing = Intern("_NET_WM_PING");
    atoms_.NetWmName = Intern("_NET_WM_NAME");
    atoms_.NetWmPid = Intern("_NET_WM_PID");
    atoms_.NetWmIcon = Intern("_NET_WM_ICON");
    atoms_.NetWmWindowType = Intern("_NET_WM_WINDOW_TYPE");
    atoms_.NetWmWindowTypeNormal = Intern("_NET_WM_WINDOW_TYPE_NORMAL");
    atoms_.NetWmWindowTypeDialog = Intern("_NET_WM_WINDOW_TYPE_DIALOG");
    atoms_.NetWmState = Intern("_NET_WM_STATE");
    atoms_.NetWmStateModal = Intern("_NET_WM_STATE_MODAL");
    atoms_.MotifWmHints = Intern("_MOTIF_WM_HINTS");
    atoms_.Utf8String = Intern("UTF8_STRING");
}

Display::~Display() { xcb_disconnect(connection_); }

void Display::CheckConnection() const {
    if (xcb_connection_has_error(connection_) != 0)
        throw shell::EDisplayLost("lost the connection to display \"" + name_ + "\"");
}

void Display::Flush() const {
    xcb_flush(connection_);
    CheckConnection();
}

xcb_atom_t Display::Intern(const char* name) const {
    const auto cookie = xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name);
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection_, cookie, &error));
    std::free(error);
    if (!reply) {
        CheckConnection();
        return XCB_ATOM_NONE;
    }
    return reply->atom;
}

bool Display::HasRandrMonitors() const {
    // The server's version never changes; the monitors are asked anew each time.
    if (hasRandrMonitors_) return *hasRandrMonitors_;
    hasRandrMonitors_ = AskRandrMonitors();
    return *hasRandrMonitors_;
}

bool Display::AskRandrMonitors() const {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_randr_id);
    if (extension == nullptr || extension->present == 0) return false;
    const auto cookie = xcb_randr_query_version(connection_, RandrMajor, RandrMinorWithMonitors);
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_randr_query_version_reply_t> reply(xcb_randr_query_version_reply(connection_, cookie, &error));
    std::free(error);
    if (!reply) {
        CheckConnection();
        return false;
    }
    return reply->major_version > RandrMajor ||
           (reply->major_version == RandrMajor && reply->minor_version >= RandrMinorWithMonitors);
}

board::Rect Display::PrimaryMonitor() const {
    const board::Rect root{0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
    if (!HasRandrMonitors()) return root;
    const auto cookie = xcb_randr_get_monitors(connection_, screen_->root, 1);
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(connection_, cookie, &error));
    std::free(error);
    if (!reply) {
        CheckConnection();
        return root;
    }
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& m = *it.data;
        if (m.primary != 0 && m.width > 0 && m.height > 0)
            return {m.x, m.y, m.x + std::int32_t(m.width), m.y + std::int32_t(m.height)};
    }
    return root;
}

std::int32_t Display::DpiY() const {
    const auto cookie = xcb_get_property(connection_, 0, screen_->root, XCB_ATOM_RESOURCE_MANAGER,
                                         XCB_ATOM_STRING, 0, 1 << 20);
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection_, cookie, &error));
    std::free(error);
    if (!reply) CheckConnection();
    std::string_view resources;
    if (reply && reply->format == 8)
        resources = std::string_view(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                     std::size_t(xcb_get_property_value_length(reply.get())));
    return DpiFromServer(resources, screen_->height_in_pixels, screen_->height_in_millimeters);
}

void Display::SetProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                          std::uint32_t count, const void* data) const {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type, format, count, data);
}

void Display::SetString(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::string& text) const {
    SetProperty(window, property, type, 8, std::uint32_t(text.size()), text.data());
}

}  // namespace x11
