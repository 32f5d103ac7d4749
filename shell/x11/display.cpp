/*
 * Holds one X connection with one of its screens and answers the backend's questions about them.
 * The constructor sends its requests in a burst and waits only for the atoms and the sign of
 * Xwayland; the resource database and RandR's version stay pending as cookies until DpiY and
 * HasRandrMonitors first want them, and those keep the result, for a cookie's reply can be taken
 * only once. Replies to these requests are read through Ask, so a refusal by the server leads to a
 * fallback value, while a dead connection throws shell::EDisplayLost.
 */
#include "shell/x11/display.h"

#include <xcb/bigreq.h>
#include <xcb/randr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>

#include "shell/errors.h"
#include "shell/x11/dpi_source.h"

namespace x11 {

namespace {

// RandR's monitor list arrived with version 1.5.
constexpr std::uint32_t RandrMajor = 1;
constexpr std::uint32_t RandrMinorWithMonitors = 5;

// Xwayland names itself by an extension since version 23.1, and its RandR
// outputs, and so the monitors made of them, by this prefix in every version.
constexpr std::string_view XwaylandExtension = "XWAYLAND";
constexpr std::string_view XwaylandOutputPrefix = "XWAYLAND";

// The screen found lies in the connection's own set-up data and lives as long as the connection. A
// number the server does not have, negative ones included, gives null.
const xcb_screen_t* ScreenOf(xcb_connection_t* connection, int number) {
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i)
        if (i == number) return it.data;
    return nullptr;
}

// The core protocol's errors, by code from 1.
constexpr std::string_view CoreErrorNames[] = {
    "BadRequest", "BadValue",    "BadWindow",   "BadPixmap", "BadAtom",          "BadCursor",
    "BadFont",    "BadMatch",    "BadDrawable", "BadAccess", "BadAlloc",         "BadColor",
    "BadGC",      "BadIDChoice", "BadName",     "BadLength", "BadImplementation"};

}  // namespace

// The texts are literals, so the view stays valid after the connection is gone.
std::string_view ConnectionErrorText(xcb_connection_t* connection) {
    switch (xcb_connection_has_error(connection)) {
        case XCB_CONN_CLOSED_EXT_NOTSUPPORTED: return "an extension it needs is not supported";
        case XCB_CONN_CLOSED_MEM_INSUFFICIENT: return "out of memory";
        case XCB_CONN_CLOSED_REQ_LEN_EXCEED: return "a request was longer than the server accepts";
        case XCB_CONN_CLOSED_PARSE_ERR: return "the display's name cannot be parsed";
        case XCB_CONN_CLOSED_INVALID_SCREEN: return "the server has no such screen";
        case XCB_CONN_CLOSED_FDPASSING_FAILED: return "passing a file descriptor failed";
        default: return {};
    }
}

std::string XErrorText(const xcb_generic_error_t& error) {
    std::string text = "X error " + std::to_string(error.error_code);
    // Codes start at 1 and the table at 0: code 11 reads entry 10, BadAlloc. For code 0 the index
    // would wrap round, hence the test for at least 1 below. Codes past 17, such as those of
    // extensions, get the number alone.
    const std::size_t index = std::size_t(error.error_code) - 1;
    if (error.error_code >= 1 && index < std::size(CoreErrorNames))
        text.append(" (").append(CoreErrorNames[index]).append(")");
    return text;
}

Display::Display(UniqueConnection connection, int screenNumber, std::string name)
    : connection_(std::move(connection)), name_(std::move(name)) {
    // This has to come first: on a failed connection XCB gives no set-up data for ScreenOf to walk
    // through.
    CheckConnection();
    screen_ = ScreenOf(Connection(), screenNumber);
    screenNumber_ = screenNumber;
    if (screen_ == nullptr) {
        screen_ = ScreenOf(Connection(), 0);
        // The number must follow the screen taken, for InternAtoms builds the name of the
        // compositing manager's selection from it.
        screenNumber_ = 0;
    }
    if (screen_ == nullptr) throw shell::EDisplayLost("cannot open display \"" + name_ + "\": it has no screen");
    // What the set-up reads of the server goes out at once, and its answers
    // come back in one round trip: the resource database, RandR's presence
    // and that of big requests with the atoms; RandR's version and the
    // longest request right after, to be read when first needed.
    resources_ =
        xcb_get_property(Connection(), 0, screen_->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 20);
    // A prefetch sends the question without waiting. InternAtoms then waits for replies to later
    // requests, so these answers are in by the time AskRandrVersion and the request for the
    // longest length look at them, and neither costs a round trip of its own.
    xcb_prefetch_extension_data(Connection(), &xcb_randr_id);
    xcb_prefetch_extension_data(Connection(), &xcb_big_requests_id);
    InternAtoms();
    AskRandrVersion();
    xcb_prefetch_maximum_request_length(Connection());
}

// With a call and a known reason the message reads: cannot read WM_STATE: lost the connection to
// display ":0": out of memory. A stream that merely broke ends after the display's name.
void Display::CheckConnection(std::string_view call) const {
    if (xcb_connection_has_error(Connection()) == 0) return;
    std::string message;
    if (!call.empty()) message.append(call).append(": ");
    message.append("lost the connection to display \"").append(name_).append("\"");
    if (const std::string_view reason = ConnectionErrorText(Connection()); !reason.empty())
        message.append(": ").append(reason);
    throw shell::EDisplayLost(message);
}

// The cookie must come from the _checked form of a request. Null from XCB can mean success or a
// dead connection, so only the check of the connection tells the two apart.
Reply<xcb_generic_error_t> Display::Check(xcb_void_cookie_t cookie, std::string_view call) const {
    Reply<xcb_generic_error_t> error(xcb_request_check(Connection(), cookie));
    if (!error) CheckConnection(call);
    return error;
}

// The result of xcb_flush can be passed over, for a failed write marks the connection as broken
// and the check sees that.
void Display::Flush() const {
    xcb_flush(Connection());
    CheckConnection();
}

void Display::InternAtoms() {
    struct Wanted {
        const char* Name;
        decltype(&Atoms::WmProtocols) Member;
    };
    // Each row ties a name to the field that takes its atom. A new atom needs a field in Atoms and
    // a row here; the cookies and both loops take their size from this table.
    static constexpr Wanted wanted[] = {
        {"WM_PROTOCOLS", &Atoms::WmProtocols},
        {"WM_DELETE_WINDOW", &Atoms::WmDeleteWindow},
        {"WM_STATE", &Atoms::WmState},
        {"_NET_WM_PING", &Atoms::NetWmPing},
        {"_NET_WM_NAME", &Atoms::NetWmName},
        {"_NET_WM_PID", &Atoms::NetWmPid},
        {"_NET_WM_ICON", &Atoms::NetWmIcon},
        {"_NET_WM_WINDOW_TYPE", &Atoms::NetWmWindowType},
        {"_NET_WM_WINDOW_TYPE_NORMAL", &Atoms::NetWmWindowTypeNormal},
        {"_NET_WM_WINDOW_TYPE_DIALOG", &Atoms::NetWmWindowTypeDialog},
        {"_NET_WM_STATE", &Atoms::NetWmState},
        {"_NET_WM_STATE_MODAL", &Atoms::NetWmStateModal},
        {"_NET_WM_STATE_FULLSCREEN", &Atoms::NetWmStateFullscreen},
        {"_NET_WM_FULLSCREEN_MONITORS", &Atoms::NetWmFullscreenMonitors},
        {"_NET_WM_BYPASS_COMPOSITOR", &Atoms::NetWmBypassCompositor},
        {"_NET_SUPPORTED", &Atoms::NetSupported},
        {"_NET_SUPPORTING_WM_CHECK", &Atoms::NetSupportingWmCheck},
        {"_MOTIF_WM_HINTS", &Atoms::MotifWmHints},
        {"UTF8_STRING", &Atoms::Utf8String},
    };
    // One round trip for all: every request goes out before the first reply
    // is read. Whether the server is Xwayland goes along with them.
    xcb_intern_atom_cookie_t cookies[std::size(wanted)];
    // The 0 asks the server to create an atom that does not exist yet, so a field left at
    // XCB_ATOM_NONE means a refused request, not an unknown name.
    for (std::size_t i = 0; i < std::size(wanted); ++i)
        cookies[i] = xcb_intern_atom(Connection(), 0, std::uint16_t(std::strlen(wanted[i].Name)), wanted[i].Name);
    // The selection a compositing manager of this screen owns.
    const std::string compositor = "_NET_WM_CM_S" + std::to_string(screenNumber_);
    // On screen 0 this asks for _NET_WM_CM_S0. XCB takes the name by its length, without a
    // terminating zero.
    const xcb_intern_atom_cookie_t compositorCookie =
        xcb_intern_atom(Connection(), 0, std::uint16_t(compositor.size()), compositor.data());
    const xcb_query_extension_cookie_t xwayland =
        xcb_query_extension(Connection(), std::uint16_t(XwaylandExtension.size()), XwaylandExtension.data());
    // The replies are taken in the order of the requests: the first Ask flushes the queue and
    // waits, and the later ones mostly find their answer already there.
    for (std::size_t i = 0; i < std::size(wanted); ++i) {
        const auto reply = Ask(cookies[i], xcb_intern_atom_reply, "cannot intern an atom");
        atoms_.*wanted[i].Member = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    const auto compositorAtom = Ask(compositorCookie, xcb_intern_atom_reply, "cannot intern an atom");
    atoms_.NetWmCmScreen = compositorAtom ? compositorAtom->atom : xcb_atom_t(XCB_ATOM_NONE);
    const auto extension = Ask(xwayland, xcb_query_extension_reply, "cannot ask for the XWAYLAND extension");
    hasXwaylandExtension_ = extension && extension->present != 0;
}

// Leaves exactly one of two things behind: a verdict of false when RandR is absent, or a cookie
// for HasRandrMonitors. Without the test a RandR request on a server that lacks it would make XCB
// shut the connection down.
void Display::AskRandrVersion() {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(Connection(), &xcb_randr_id);
    if (extension == nullptr || extension->present == 0) {
        hasRandrMonitors_ = false;
        return;
    }
    randrVersion_ = xcb_randr_query_version(Connection(), RandrMajor, RandrMinorWithMonitors);
}

bool Display::HasRandrMonitors() const {
    // The server's version never changes; the monitors are asked anew each time.
    if (hasRandrMonitors_) return *hasRandrMonitors_;
    // The cookie is set here, because AskRandrVersion gives a verdict at once in the case where it
    // sends nothing.
    const auto reply = Ask(*randrVersion_, xcb_randr_query_version_reply, "cannot ask for RandR's version");
    // Version 1.4 fails, 1.5 and 2.0 pass. A refused request counts as no monitors, and that is
    // kept too.
    hasRandrMonitors_ =
        reply && (reply->major_version > RandrMajor ||
                  (reply->major_version == RandrMajor && reply->minor_version >= RandrMinorWithMonitors));
    return *hasRandrMonitors_;
}

Display::MonitorPlace Display::PrimaryMonitorPlace() const {
    // The fallback for each way out below: the whole root window, without an index, so that
    // callers can tell it from a real monitor.
    MonitorPlace root{{0, 0, screen_->width_in_pixels, screen_->height_in_pixels}, std::nullopt};
    if (!HasRandrMonitors()) return root;
    // The 1 asks for active monitors only.
    const auto reply = Ask(xcb_randr_get_monitors(Connection(), screen_->root, 1), xcb_randr_get_monitors_reply,
                           "cannot list the monitors");
    if (!reply) return root;
    std::uint32_t index = 0;
    // The index counts the entries passed over as well, since it has to match the place in the
    // server's list.
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it), ++index) {
        const xcb_randr_monitor_info_t& m = *it.data;
        // Width and height become right and bottom edges: a primary monitor second in the list, at
        // 1920,0 and 2560 by 1440, gives {1920, 0, 4480, 1440} and index 1. A primary one without
        // an area is passed over.
        if (m.primary != 0 && m.width > 0 && m.height > 0)
            return {{m.x, m.y, m.x + std::int32_t(m.width), m.y + std::int32_t(m.height)}, index, m.name};
        // Without a primary monitor (Xwayland marks none) the first one names the screen.
        if (index == 0) root.Name = m.name;
    }
    return root;
}

// The extension is tried first because its answer is already here; the monitor's name costs a
// round trip and serves servers without the extension.
std::string Display::XwaylandSign(const MonitorPlace& primary) const {
    if (hasXwaylandExtension_) return "the XWAYLAND extension";
    if (primary.Name == XCB_ATOM_NONE) return {};
    const auto name =
        Ask(xcb_get_atom_name(Connection(), primary.Name), xcb_get_atom_name_reply, "cannot read the monitor's name");
    if (!name) return {};
    // The name in the reply has no terminating zero, so its length is needed. The view points into
    // the reply, and the result below is a copy that outlives it.
    const std::string_view text(xcb_get_atom_name_name(name.get()),
                                std::size_t(xcb_get_atom_name_name_length(name.get())));
    return text.starts_with(XwaylandOutputPrefix) ? "its RandR monitor " + std::string(text) : std::string();
}

bool Display::WindowManagerSupports(xcb_atom_t atom) const {
    // An atom the server refused to intern cannot be listed, so no round trip is spent on it.
    if (atom == XCB_ATOM_NONE) return false;
    // A window manager lists a few hundred atoms at most.
    constexpr std::uint32_t MaxWords = 4096;
    const auto reply =
        Ask(xcb_get_property(Connection(), 0, screen_->root, atoms_.NetSupported, XCB_ATOM_ATOM, 0, MaxWords),
            xcb_get_property_reply, "cannot read _NET_SUPPORTED");
    if (!reply || reply->format != 32) return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // XCB gives the length in bytes: 1200 of them are 300 atoms.
    const std::span listed(atoms, std::size_t(xcb_get_property_value_length(reply.get())) / sizeof(xcb_atom_t));
    return std::find(listed.begin(), listed.end(), atom) != listed.end();
}

std::int32_t Display::DpiY() const {
    if (dpiY_) return *dpiY_;
    // The reply can be taken only once, which dpiY_ ensures. An absent property or an error leaves
    // the text empty, and DpiFromServer then has just the screen's size to go by.
    const auto reply = Ask(resources_, xcb_get_property_reply, "cannot read the resource database");
    std::string_view resources;
    if (reply && reply->format == 8)
        resources = std::string_view(static_cast<const char*>(xcb_get_property_value(reply.get())),
                                     std::size_t(xcb_get_property_value_length(reply.get())));
    // The text still points into the reply, so it must be used before this method returns.
    dpiY_ = DpiFromServer(resources, screen_->height_in_pixels, screen_->height_in_millimeters);
    return *dpiY_;
}

// The count is in items of the given format, not in bytes: two atoms at format 32 are a count of
// 2. The request is only queued and unchecked, so an error from the server does not show here but
// arrives later among the events.
void Display::SetProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
                          std::uint32_t count, const void* data) const {
    xcb_change_property(Connection(), XCB_PROP_MODE_REPLACE, window, property, type, format, count, data);
}

// At 8 bits an item is a byte, so the size is the count. The terminating zero is not sent, and an
// empty text sets an empty property instead of removing it.
void Display::SetString(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const std::string& text) const {
    SetProperty(window, property, type, 8, std::uint32_t(text.size()), text.data());
}

}  // namespace x11
