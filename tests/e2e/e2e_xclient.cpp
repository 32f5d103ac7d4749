// A small X client for the end-to-end tests, independent of the program's
// own X code:
//   e2e_xclient desktop            paints the known desktop as the root background
//   e2e_xclient desktop-window     paints it, and shows it in a desktop-type window over the whole
//                                  screen too, for window managers that paint over the root; prints
//                                  "ready" once the window is mapped and runs until it is ended
//   e2e_xclient delete WINDOW      sends WM_DELETE_WINDOW to a window, as another program would
//   e2e_xclient destroy WINDOW     destroys a window of another client
//   e2e_xclient free-gc GC         frees a graphics context of another client
//   e2e_xclient wm-ready           returns once the window manager manages new windows: a probe
//                                  window is mapped until the manager reparents it or sets its
//                                  WM_STATE (retried, as a manager that has only just started may
//                                  drop a request)
//   e2e_xclient grab               grabs the server, prints "grabbed" once the grab holds, and keeps
//                                  it until its stdin ends: no other client is served meanwhile
//   e2e_xclient first-frame X1 Y1 X2 Y2
//                                  prints "ready", then the CLOCK_MONOTONIC time at which both
//                                  pixels first turn black (grid lines over a desktop that is not)
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The known desktop: every cell of any 8 x 8 grid differs from every other,
// and neighbouring pixels differ, so a piece shifted by one pixel shows.
std::uint32_t DesktopPixel(std::uint32_t x, std::uint32_t y) {
    const std::uint32_t r = (x * 3 + y) & 0xFF;
    const std::uint32_t g = (y * 2 + (x >> 4) * 40) & 0xFF;
    const std::uint32_t b = ((x >> 6) * 37 + (y >> 6) * 53 + ((x ^ y) & 8) * 8) & 0xFF;
    return r << 16 | g << 8 | b;
}

int Fail(const char* what) {
    std::fprintf(stderr, "e2e_xclient: %s\n", what);
    return 2;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// The known desktop in a new pixmap of the screen's size.
xcb_pixmap_t DesktopPixmap(xcb_connection_t* c, const xcb_screen_t& screen) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    int bpp = 0;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f))
        if (f.data->depth == screen.root_depth) bpp = f.data->bits_per_pixel;
    if (bpp != 32 && bpp != 16 && bpp != 8) return XCB_NONE;
    const std::uint16_t width = screen.width_in_pixels;
    const std::uint16_t height = screen.height_in_pixels;
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen.root_depth, pixmap, screen.root, width, height);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    const std::size_t rowBytes = (std::size_t(width) * std::size_t(bpp) / 8 + 3) / 4 * 4;
    const std::uint16_t bandRows = std::uint16_t(std::max<std::size_t>(1, (1 << 16) / rowBytes));
    std::vector<std::uint8_t> band(rowBytes * bandRows);
    for (std::uint16_t top = 0; top < height; top = std::uint16_t(top + bandRows)) {
        const std::uint16_t rows = std::uint16_t(std::min<int>(bandRows, height - top));
        for (std::uint16_t y = 0; y < rows; ++y)
            for (std::uint16_t x = 0; x < width; ++x) {
                const std::uint32_t p = DesktopPixel(x, top + y);
                std::uint8_t* d = band.data() + rowBytes * y + std::size_t(x) * std::size_t(bpp / 8);
                if (bpp == 32) {
                    std::memcpy(d, &p, 4);
                } else if (bpp == 8) {
                    // A colormap's index: whatever colour it holds, the pieces differ.
                    *d = std::uint8_t(p ^ (p >> 8) ^ (p >> 16));
                } else {
                    const std::uint16_t v =
                        std::uint16_t(((p >> 19) & 0x1F) << 11 | ((p >> 10) & 0x3F) << 5 | ((p >> 3) & 0x1F));
                    std::memcpy(d, &v, 2);
                }
            }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, width, rows, 0, std::int16_t(top), 0, screen.root_depth,
                      std::uint32_t(rowBytes * rows), band.data());
    }
    xcb_free_gc(c, gc);
    return pixmap;
}

int PaintDesktop(xcb_connection_t* c, const xcb_screen_t& screen) {
    const xcb_pixmap_t pixmap = DesktopPixmap(c, screen);
    if (pixmap == XCB_NONE) return Fail("only 8, 16 and 32 bits per pixel are painted");
    xcb_change_window_attributes(c, screen.root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, screen.root, 0, 0, 0, 0);
    xcb_free_pixmap(c, pixmap);
    // The background stays after we leave: the root holds the pixmap's contents.
    auto* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    std::free(sync);
    return xcb_connection_has_error(c) != 0 ? Fail("connection failed") : 0;
}

// The desktop as a desktop environment shows it: a window of type
// _NET_WM_WINDOW_TYPE_DESKTOP, which window managers keep below all others
// and do not paint over.
int ShowDesktopWindow(xcb_connection_t* c, const xcb_screen_t& screen) {
    if (const int rc = PaintDesktop(c, screen); rc != 0) return rc;
    const xcb_pixmap_t pixmap = DesktopPixmap(c, screen);
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {pixmap, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen.root, 0, 0, screen.width_in_pixels,
                      screen.height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
    xcb_free_pixmap(c, pixmap);
    const xcb_atom_t type = Atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, Atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
    static constexpr char wmClass[] = "desktop\0E2eDesktop";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass,
                        wmClass);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 7, "desktop");
    xcb_map_window(c, window);
    xcb_flush(c);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        const bool mapped = (event->response_type & 0x7F) == XCB_MAP_NOTIFY;
        std::free(event);
        if (mapped) break;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) std::free(event);
    return 0;
}

int SendDelete(xcb_connection_t* c, xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = Atom(c, "WM_PROTOCOLS");
    message.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    auto* sync = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    std::free(sync);
    return xcb_connection_has_error(c) != 0 ? Fail("connection failed") : 0;
}

bool IsBlack(xcb_connection_t* c, xcb_window_t root, std::int16_t x, std::int16_t y) {
    auto* reply = xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, 1, 1, ~0u), nullptr);
    bool black = false;
    if (reply != nullptr) {
        const std::uint8_t* data = xcb_get_image_data(reply);
        const int length = xcb_get_image_data_length(reply);
        black = std::all_of(data, data + std::min(length, 2), [](std::uint8_t b) { return b == 0; });
        if (length >= 4) black = black && data[2] == 0;
    }
    std::free(reply);
    return black;
}

int WatchFirstFrame(xcb_connection_t* c, const xcb_screen_t& screen, char** points) {
    const auto x1 = std::int16_t(std::atoi(points[0])), y1 = std::int16_t(std::atoi(points[1]));
    const auto x2 = std::int16_t(std::atoi(points[2])), y2 = std::int16_t(std::atoi(points[3]));
    if (IsBlack(c, screen.root, x1, y1) || IsBlack(c, screen.root, x2, y2)) return Fail("the desktop is black there");
    std::printf("ready\n");
    std::fflush(stdout);
    constexpr long PollNanoseconds = 200000;
    for (;;) {
        if (xcb_connection_has_error(c) != 0) return Fail("connection failed");
        if (IsBlack(c, screen.root, x1, y1) && IsBlack(c, screen.root, x2, y2)) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("%ld.%09ld\n", long(now.tv_sec), now.tv_nsec);
            return 0;
        }
        const timespec pause{0, PollNanoseconds};
        nanosleep(&pause, nullptr);
    }
}

// Maps a probe window and waits up to `waitNanoseconds` for the manager to
// take it in: reparent it into a frame, or, one that draws no frames (bspwm),
// set its WM_STATE.
bool ProbeManaged(xcb_connection_t* c, const xcb_screen_t& screen, xcb_atom_t wmState, long waitNanoseconds) {
    const xcb_window_t probe = xcb_generate_id(c);
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen.root, 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen.root_visual, XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(c, probe);
    xcb_flush(c);
    bool managed = false;
    constexpr long PollNanoseconds = 1000000;
    for (long waited = 0; !managed && waited < waitNanoseconds; waited += PollNanoseconds) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const int type = event->response_type & 0x7F;
            managed |=
                type == XCB_REPARENT_NOTIFY ||
                (type == XCB_PROPERTY_NOTIFY && reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == wmState);
            std::free(event);
        }
        if (!managed) {
            const timespec pause{0, PollNanoseconds};
            nanosleep(&pause, nullptr);
        }
    }
    xcb_destroy_window(c, probe);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return managed;
}

int HoldGrab(xcb_connection_t* c) {
    xcb_grab_server(c);
    // Once this answer came the server serves this client alone.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (xcb_connection_has_error(c) != 0) return Fail("connection failed");
    std::printf("grabbed\n");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {}
    xcb_ungrab_server(c);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return 0;
}

int WaitForWindowManager(xcb_connection_t* c, const xcb_screen_t& screen) {
    constexpr long Second = 1000000000L;
    const xcb_atom_t wmState = Atom(c, "WM_STATE");
    for (int attempt = 0; attempt < 10; ++attempt)
        if (ProbeManaged(c, screen, wmState, Second)) return 0;
    return Fail("the window manager manages no window");
}

}  // namespace

int main(int argc, char** argv) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c) != 0) return Fail("cannot open display");
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && roots.rem > 0; ++i) xcb_screen_next(&roots);
    int rc = 0;
    if (argc == 2 && std::string(argv[1]) == "desktop") rc = PaintDesktop(c, *roots.data);
    else if (argc == 2 && std::string(argv[1]) == "desktop-window") rc = ShowDesktopWindow(c, *roots.data);
    else if (argc == 3 && std::string(argv[1]) == "delete")
        rc = SendDelete(c, xcb_window_t(std::strtoul(argv[2], nullptr, 0)));
    else if (argc == 6 && std::string(argv[1]) == "first-frame") rc = WatchFirstFrame(c, *roots.data, argv + 2);
    else if (argc == 2 && std::string(argv[1]) == "wm-ready") rc = WaitForWindowManager(c, *roots.data);
    else if (argc == 2 && std::string(argv[1]) == "grab") rc = HoldGrab(c);
    else if (argc == 3 && (std::string(argv[1]) == "destroy" || std::string(argv[1]) == "free-gc")) {
        const auto id = std::uint32_t(std::strtoul(argv[2], nullptr, 0));
        const xcb_void_cookie_t done =
            std::string(argv[1]) == "destroy" ? xcb_destroy_window_checked(c, id) : xcb_free_gc_checked(c, id);
        xcb_generic_error_t* error = xcb_request_check(c, done);
        rc = error != nullptr                   ? Fail("the server refused the request")
             : xcb_connection_has_error(c) != 0 ? Fail("connection failed")
                                                : 0;
        std::free(error);
    } else
        rc = Fail(
            "usage: e2e_xclient desktop | desktop-window | wm-ready | grab | delete WINDOW | destroy WINDOW | free-gc "
            "GC | "
            "first-frame X1 Y1 X2 Y2");
    xcb_disconnect(c);
    return rc;
}
