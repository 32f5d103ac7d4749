#include "shell/x11/x11_platform.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "shell/errors.h"
#include "shell/linux/bounded_wait.h"
#include "shell/linux/form_color.h"
#include "shell/stderr_line.h"
#include "shell/x11/error_box.h"
#include "shell/x11/window_properties.h"
#include "shell/x11/xwayland.h"

namespace x11 {

namespace {

constexpr std::uint32_t IconicState = 3;  // WM_STATE

}  // namespace

X11Platform::X11Platform(std::unique_ptr<Display> display)
    : LinuxPlatform(*this, Backend), display_(std::move(display)), images_(*display_), compositor_(*display_) {}

X11Platform::~X11Platform() = default;

shell::ScreenSize X11Platform::GetScreenSize() {
    monitor_ = display_->PrimaryMonitorPlace();
    return {monitor_->Bounds.Width(), monitor_->Bounds.Height()};
}

const Display::MonitorPlace& X11Platform::LastMonitor() {
    if (!monitor_) monitor_ = display_->PrimaryMonitorPlace();
    return *monitor_;
}

std::int32_t X11Platform::GetScreenDpiY() { return display_->DpiY(); }

std::unique_ptr<shell::DisplayPicture> X11Platform::CreatePicture(std::int32_t width, std::int32_t height) {
    return images_.Create(width, height);
}

void X11Platform::CaptureScreen(shell::DisplayPicture& picture) {
    // The program came here because no Wayland compositor answered; the
    // root window of Xwayland would give a picture the user never saw.
    if (const std::string sign = display_->XwaylandSign(LastMonitor()); !sign.empty()) {
        shell::WriteStderrLine(
            Backend,
            "display \"" + display_->Name() + "\" is Xwayland (" + sign + ") and no Wayland compositor answers",
            NoWaylandReason(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_RUNTIME_DIR")));
        throw shell::Exception(XwaylandMessage);
    }
    const board::Rect& monitor = LastMonitor().Bounds;
    images_.Capture(picture, monitor.Left, monitor.Top);
}

std::unique_ptr<shell::DisplayPicture> X11Platform::CopyPicture(const shell::DisplayPicture& source) {
    return images_.Copy(source);
}

void X11Platform::FillRects(shell::DisplayPicture& picture, std::span<const board::Rect> rects, board::Pixel color) {
    images_.Fill(picture, rects, color);
}

std::unique_ptr<shell::DisplayPicture> X11Platform::UploadPicture(const board::Raster& image) {
    return images_.Upload(image);
}

void X11Platform::CreateMainWindow(const shell::WindowSpec& window) {
    if (window_) return;
    xcb_connection_t* c = display_->Connection();
    board::Rect bounds = window.Bounds;
    bool fullscreen = false;
    fullscreenMonitor_.reset();
    if (window.Borderless) {
        // The program places it in screen coordinates; the screen is the primary monitor.
        const Display::MonitorPlace& monitor = LastMonitor();
        const board::Rect& m = monitor.Bounds;
        bounds = {bounds.Left + m.Left, bounds.Top + m.Top, bounds.Right + m.Left, bounds.Bottom + m.Top};
        // Borderless over the whole monitor is what a fullscreen window is.
        fullscreen = bounds == m;
        const board::Rect root{0, 0, display_->Screen().width_in_pixels, display_->Screen().height_in_pixels};
        if (fullscreen && m != root) fullscreenMonitor_ = monitor.Index;
    }
    const auto width = std::uint16_t(std::clamp(bounds.Width(), 1, int(UINT16_MAX)));
    const auto height = std::uint16_t(std::clamp(bounds.Height(), 1, int(UINT16_MAX)));
    const xcb_window_t id = xcb_generate_id(c);
    // Background None: the server never clears the window, so no frame ever
    // shows anything but the board.
    const std::uint32_t values[] = {
        XCB_BACK_PIXMAP_NONE, 0,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, display_->Root(), std::int16_t(bounds.Left),
                      std::int16_t(bounds.Top), width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      display_->Screen().root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t gcValues[] = {images_.ServerPixel(linux_desktop::FormColor), 0};
    xcb_create_gc(c, gc, id, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
    window_ = OwnedWindow(c, id, gc);
    DescribeTopLevel(*display_, id,
                     {.Kind = WindowKind::Normal,
                      .Title = window.Title,
                      .Bounds = {bounds.Left, bounds.Top, bounds.Left + width, bounds.Top + height},
                      // The window manager sizes a fullscreen window: size
                      // hints of min = max would have tiling window managers
                      // float it above every window opened after it.
                      .FixedSize = window.Borderless && !fullscreen,
                      .UserPlaced = window.Borderless,
                      .Undecorated = window.Borderless,
                      .Fullscreen = fullscreen});
    display_->Flush();
}

void X11Platform::ShowMainWindow() {
    if (!window_) return;
    // Asked before the map, answered before the first expose.
    compositor_.Poll(CompositorWatch::Clock::now());
    xcb_map_window(display_->Connection(), window_.Id());
    awaitingExpose_ = true;
    // A window manager puts a fullscreen window on the monitor it chooses,
    // mostly the one the window is on; this one belongs on the primary.
    if (fullscreenMonitor_ && display_->WindowManagerSupports(display_->Atom().NetWmFullscreenMonitors))
        KeepFullscreenOn(*display_, window_.Id(), *fullscreenMonitor_);
    display_->Flush();
}

void X11Platform::DestroyMainWindow() {
    if (!window_) return;
    window_.Reset();
    awaitingExpose_ = false;
    loop_.ForgetDamage();
    // Gone from the screen at once where the server reads; else with the
    // loop's next flush, or as the connection closes. Unchecked: this runs
    // in destructors, and a broken connection is the next check's to find.
    if (SocketWritable()) xcb_flush(display_->Connection());
}

void X11Platform::PresentBoard(const shell::DisplayPicture& firstBoard, const shell::DisplayPicture& tile,
                               std::span<const board::CellCopy> copies) {
    if (!window_) return;
    images_.Present(window_.Id(), window_.Gc(), firstBoard, tile, copies);
}

void X11Platform::Invalidate(const board::Rect& area) {
    if (window_ && compositor_.RepaintsWhole()) {
        const xcb_screen_t& screen = display_->Screen();
        loop_.Invalidate({0, 0, screen.width_in_pixels, screen.height_in_pixels});
        return;
    }
    loop_.Invalidate(area);
}

void X11Platform::PaintWindowBackground(std::span<const board::Rect> areas) {
    if (!window_) return;
    // Window coordinates are 16-bit on the wire.
    constexpr board::Rect Drawable{0, 0, INT16_MAX, INT16_MAX};
    background_.clear();
    for (const board::Rect& area : areas)
        if (const board::Rect r = board::Intersect(area, Drawable); !r.IsEmpty())
            background_.push_back(
                {std::int16_t(r.Left), std::int16_t(r.Top), std::uint16_t(r.Width()), std::uint16_t(r.Height())});
    if (!background_.empty())
        xcb_poly_fill_rectangle(display_->Connection(), window_.Id(), window_.Gc(), std::uint32_t(background_.size()),
                                background_.data());
}

void X11Platform::ShowErrorBox(const std::string& title, const std::string& message) {
    if (!loop_.TellError(title, message)) return;
    display_->CheckConnection();
    const board::Rect monitor = display_->PrimaryMonitor();
    ErrorBox box(*display_, images_, font_, title, message, window_.Id(), monitor);
    loop_.RunModal(box);
}

int X11Platform::Fd() const { return xcb_get_file_descriptor(display_->Connection()); }

linux_desktop::DisplaySource::Next X11Platform::BeforeWait(const linux_desktop::Done& done,
                                                           const std::function<void()>& paint, short& events) {
    xcb_connection_t* c = display_->Connection();
    if (readSocket_) {
        readSocket_ = false;
        if (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
            const Reply<xcb_generic_event_t> event(raw);
            Dispatch(*event);
            if (done()) return Next::Stop;
        }
    }
    while (xcb_generic_event_t* raw = xcb_poll_for_queued_event(c)) {
        const Reply<xcb_generic_event_t> event(raw);
        Dispatch(*event);
        if (done()) return Next::Stop;
    }
    display_->CheckConnection();
    if (done()) return Next::Stop;
    // A server that does not read (stopped, or grabbed by another client)
    // would have libxcb block in a write, where no close signal is heard.
    // So the paint's requests go out only while the socket has room: one
    // that reports writable takes far more than a paint's few copies. Until
    // then the damage waits in the loop, and the state of the board at that
    // time is what is painted.
    if (!SocketWritable()) {
        events = POLLIN | POLLOUT;
        return Next::Wait;
    }
    if (window_) compositor_.Poll(CompositorWatch::Clock::now());
    // A window just mapped shows nothing before its first expose (its
    // background is None): what is marked until then is painted with it, once.
    if (!awaitingExpose_) paint();
    display_->Flush();
    // Replies read while painting may have brought events along that no
    // poll on the socket would report.
    if (xcb_generic_event_t* raw = xcb_poll_for_queued_event(c)) {
        const Reply<xcb_generic_event_t> event(raw);
        Dispatch(*event);
        return done() ? Next::Stop : Next::Again;
    }
    events = POLLIN;
    return Next::Wait;
}

bool X11Platform::SocketWritable() const {
    pollfd socket{Fd(), POLLOUT, 0};
    // A broken socket is left for the flush to find.
    return linux_desktop::WaitFor({&socket, 1}, std::chrono::steady_clock::now(), nullptr) ==
           linux_desktop::Waited::Ready;
}

bool X11Platform::AfterWait(short revents, const linux_desktop::Done&) {
    if (revents != 0) readSocket_ = true;
    return true;
}

void X11Platform::WaitFailed(int error) {
    if (error != EINTR) throw shell::EDisplayLost("cannot wait for events: " + shell::ErrnoText(error));
}

void X11Platform::Dispatch(const xcb_generic_event_t& event) {
    // Errors of unchecked requests. What the backend sent a window that
    // another client destroyed, before it heard of that, fails as it
    // expects; any other error is named on stderr. The program goes on either way, as if
    // the request had been carried out. (The errors of checked requests
    // never come here: their callers take them.)
    if (event.response_type == 0) {
        if (const auto line = requestErrors_.LineFor(reinterpret_cast<const xcb_generic_error_t&>(event)))
            shell::WriteStderrLine(Backend, *line);
        return;
    }
    if ((event.response_type & 0x7F) == XCB_DESTROY_NOTIFY)
        requestErrors_.WindowGone(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
    // Copied: a box's handler may end the loop that owns the list.
    for (ErrorBox* box : loop_.Boxes().All<ErrorBox>())
        if (box->Handle(event)) return;
    DispatchToMainWindow(event);
}

void X11Platform::DispatchToMainWindow(const xcb_generic_event_t& event) {
    if (!window_) return;
    const xcb_window_t window = window_.Id();
    switch (event.response_type & 0x7F) {
        case XCB_EXPOSE: {
            const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
            if (e.window != window) break;
            awaitingExpose_ = false;
            loop_.Invalidate({e.x, e.y, e.x + e.width, e.y + e.height});
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
            if (e.window != window) break;
            if (IsDeleteRequest(*display_, e)) loop_.RequestClose();
            else AnswerPing(*display_, e);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (e.window == window && e.atom == display_->Atom().WmState) ReadMinimized();
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            if (e.window != window) break;
            window_.WindowGone();
            awaitingExpose_ = false;
            loop_.ForgetDamage();
            loop_.RequestClose();
            break;
        }
        default: break;
    }
}

void X11Platform::ReadMinimized() {
    xcb_connection_t* c = display_->Connection();
    const xcb_atom_t wmState = display_->Atom().WmState;
    const auto reply = display_->Ask(xcb_get_property(c, 0, window_.Id(), wmState, wmState, 0, 2),
                                     xcb_get_property_reply, "cannot read WM_STATE");
    if (!reply) return;
    bool minimized = false;
    if (reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
        minimized = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())) == IconicState;
    if (minimized == minimized_) return;
    minimized_ = minimized;
    if (shell::PlatformEvents* events = loop_.Events()) events->OnMinimized(minimized);
}

}  // namespace x11
