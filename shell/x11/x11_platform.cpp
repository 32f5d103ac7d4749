#include "shell/x11/x11_platform.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <new>

#include "shell/errors.h"
#include "shell/os_error.h"
#include "shell/linux/process_info.h"
#include "shell/x11/error_box.h"
#include "shell/x11/window_properties.h"

namespace x11 {

namespace {

// Where a form shows no picture it has the light grey of a form's face.
constexpr board::Pixel FormColor = 0xF0F0F0;
constexpr std::uint32_t IconicState = 3;  // WM_STATE

}  // namespace

X11Platform::X11Platform(std::unique_ptr<Display> display) : display_(std::move(display)), images_(*display_) {}

X11Platform::~X11Platform() {
    if (window_ != 0 && xcb_connection_has_error(display_->Connection()) == 0) DestroyMainWindow();
}

shell::ScreenSize X11Platform::GetScreenSize() {
    const board::Rect monitor = display_->PrimaryMonitor();
    return {monitor.Width(), monitor.Height()};
}

std::int32_t X11Platform::GetScreenDpiY() { return display_->DpiY(); }

board::UtcTimeOfDay X11Platform::GetUtcTimeOfDay() { return linux_desktop::UtcTimeOfDay(); }

std::string X11Platform::GetApplicationTitle() { return linux_desktop::ApplicationTitle(); }

board::Raster X11Platform::CreateImage(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return {};
    try {
        return board::Raster(width, height, board::clWhite);
    } catch (const std::bad_alloc&) {
        throw shell::EOutOfResources(shell::SOutOfResources);
    }
}

board::TextRenderer& X11Platform::GetTextRenderer() { return font_; }

std::unique_ptr<shell::DisplayPicture> X11Platform::CreatePicture(std::int32_t width, std::int32_t height) {
    return images_.Create(width, height);
}

void X11Platform::CaptureScreen(shell::DisplayPicture& picture) {
    const board::Rect monitor = display_->PrimaryMonitor();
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
    if (window_ != 0) return;
    xcb_connection_t* c = display_->Connection();
    board::Rect bounds = window.Bounds;
    if (window.Borderless) {
        // The program places it in screen coordinates; the screen is the primary monitor.
        const board::Rect monitor = display_->PrimaryMonitor();
        bounds = {bounds.Left + monitor.Left, bounds.Top + monitor.Top, bounds.Right + monitor.Left,
                  bounds.Bottom + monitor.Top};
    }
    const auto width = std::uint16_t(std::clamp(bounds.Width(), 1, int(UINT16_MAX)));
    const auto height = std::uint16_t(std::clamp(bounds.Height(), 1, int(UINT16_MAX)));
    window_ = xcb_generate_id(c);
    // Background None: the server never clears the window, so no frame ever
    // shows anything but the board.
    const std::uint32_t values[] = {
        XCB_BACK_PIXMAP_NONE, 0,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, display_->Root(), std::int16_t(bounds.Left),
                      std::int16_t(bounds.Top), width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      display_->Screen().root_visual, XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    gc_ = xcb_generate_id(c);
    const std::uint32_t gcValues[] = {images_.ServerPixel(FormColor), 0};
    xcb_create_gc(c, gc_, window_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
    DescribeTopLevel(*display_, window_,
                     {.Kind = WindowKind::Normal,
                      .Title = window.Title,
                      .Bounds = {bounds.Left, bounds.Top, bounds.Left + width, bounds.Top + height},
                      .FixedSize = window.Borderless,
                      .UserPlaced = window.Borderless,
                      .Undecorated = window.Borderless});
    display_->Flush();
}

void X11Platform::ShowMainWindow() {
    if (window_ == 0) return;
    xcb_map_window(display_->Connection(), window_);
    display_->Flush();
}

void X11Platform::HideMainWindow() {
    if (window_ == 0) return;
    xcb_unmap_window(display_->Connection(), window_);
    display_->Flush();
}

void X11Platform::DestroyMainWindow() {
    if (window_ == 0) return;
    xcb_connection_t* c = display_->Connection();
    xcb_free_gc(c, gc_);
    xcb_destroy_window(c, window_);
    window_ = 0;
    gc_ = 0;
    damage_.Clear();
    xcb_flush(c);
}

void X11Platform::Invalidate(const board::Rect& area) { damage_.Add(area); }

void X11Platform::PresentBoard(const shell::DisplayPicture& firstBoard, const shell::DisplayPicture& tile,
                               std::span<const board::CellCopy> copies) {
    if (window_ == 0) return;
    images_.Present(window_, gc_, firstBoard, tile, copies);
}

void X11Platform::PaintWindowBackground(std::span<const board::Rect> areas) {
    if (window_ == 0) return;
    // Window coordinates are 16-bit on the wire.
    constexpr board::Rect Drawable{0, 0, INT16_MAX, INT16_MAX};
    background_.clear();
    for (const board::Rect& area : areas)
        if (const board::Rect r = board::Intersect(area, Drawable); !r.IsEmpty())
            background_.push_back(
                {std::int16_t(r.Left), std::int16_t(r.Top), std::uint16_t(r.Width()), std::uint16_t(r.Height())});
    if (!background_.empty())
        xcb_poly_fill_rectangle(display_->Connection(), window_, gc_, std::uint32_t(background_.size()),
                                background_.data());
}

shell::TimerId X11Platform::StartTimer(std::uint32_t intervalMs) { return timers_.Start(intervalMs); }

void X11Platform::StopTimer(shell::TimerId timer) { timers_.Stop(timer); }

void X11Platform::Attach(shell::PlatformEvents& events) { events_ = &events; }

void X11Platform::RunEventLoop() {
    struct Detach {
        shell::PlatformEvents*& sink;
        ~Detach() { sink = nullptr; }
    } detach{events_};
    RunUntil([this] { return quit_; });
}

void X11Platform::PostQuit() { quit_ = true; }

void X11Platform::ShowErrorBox(const std::string& title, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
    if (quit_) return;
    display_->CheckConnection();
    const board::Rect monitor = display_->PrimaryMonitor();
    ErrorBox box(*display_, images_, font_, title, message, window_, monitor);
    const auto open = boxes_.Open(box);
    RunUntil([this, &box] { return box.Dismissed() || quit_; });
}

void X11Platform::RequestClose() {
    // A close request ends any error box that is open, as the owner closes.
    boxes_.DismissAll();
    if (events_ != nullptr) events_->OnCloseRequest();
}

void X11Platform::RunUntil(const std::function<bool()>& done) {
    xcb_connection_t* c = display_->Connection();
    const int connectionFd = xcb_get_file_descriptor(c);
    // Kept from one wake-up to the next so that a step allocates nothing; of
    // this loop's own, as an error box runs a loop inside a tick or a paint.
    std::vector<pollfd> fds;
    std::vector<shell::TimerId> polledTimers;
    std::vector<shell::TimerId> due;
    std::vector<board::Rect> paintAreas;
    // Whether the socket may hold something new: only then is it worth a read.
    bool readSocket = true;
    for (;;) {
        if (readSocket) {
            readSocket = false;
            if (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
                const Reply<xcb_generic_event_t> event(raw);
                Dispatch(*event);
                if (done()) return;
            }
        }
        while (xcb_generic_event_t* raw = xcb_poll_for_queued_event(c)) {
            const Reply<xcb_generic_event_t> event(raw);
            Dispatch(*event);
            if (done()) return;
        }
        display_->CheckConnection();
        if (done()) return;
        ServePaint(paintAreas);
        display_->Flush();
        // Replies read while painting may have brought events along that no
        // poll on the socket would report.
        if (xcb_generic_event_t* raw = xcb_poll_for_queued_event(c)) {
            const Reply<xcb_generic_event_t> event(raw);
            Dispatch(*event);
            if (done()) return;
            continue;
        }

        // Timers are only worth a wake-up when someone takes their ticks.
        const bool ticking = events_ != nullptr && !timers_.IsEmpty();
        fds.clear();
        polledTimers.clear();
        fds.push_back({connectionFd, POLLIN, 0});
        const std::size_t signalIndex = fds.size();
        if (signals_.Fd() >= 0) fds.push_back({signals_.Fd(), POLLIN, 0});
        const std::size_t firstTimer = fds.size();
        if (ticking) timers_.AppendPollFds(fds, polledTimers);
        const int ready = poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno != EINTR)
            throw shell::EDisplayLost("cannot wait for events: " + shell::ErrnoText(errno));
        if (ready <= 0) continue;

        if (fds[0].revents != 0) readSocket = true;
        if (signals_.Fd() >= 0 && (fds[signalIndex].revents & POLLIN) != 0 && signals_.Take()) {
            RequestClose();
            if (done()) return;
        }
        due.clear();
        for (std::size_t i = firstTimer; i < fds.size(); ++i)
            if ((fds[i].revents & POLLIN) != 0) due.push_back(polledTimers[i - firstTimer]);
        if (due.empty()) continue;
        DeliverTimers(due, done);
        if (done()) return;
    }
}

void X11Platform::DeliverTimers(const std::vector<shell::TimerId>& due, const std::function<bool()>& done) {
    for (const shell::TimerId id : due) {
        // An earlier tick (or an error box it opened) may have stopped this
        // timer or taken its expirations already.
        // Expirations that piled up while the program was busy make one tick.
        if (!timers_.TakeExpirations(id) || events_ == nullptr) continue;
        events_->OnTimer(id);
        if (done()) return;
    }
}

void X11Platform::ServePaint(std::vector<board::Rect>& areas) {
    if (damage_.IsEmpty()) return;
    if (window_ == 0) {
        damage_.Clear();
        return;
    }
    if (events_ == nullptr) return;
    areas.assign(damage_.Rects().begin(), damage_.Rects().end());
    damage_.Clear();
    events_->OnPaint(areas);
}

void X11Platform::Dispatch(const xcb_generic_event_t& event) {
    // Errors of unchecked requests: a copy into a window that another client
    // destroyed, mostly. The program goes on as if the copy had been made.
    if (event.response_type == 0) return;
    // Copied: a box's handler may end the loop that owns the list.
    for (ErrorBox* box : boxes_.Snapshot())
        if (box->Handle(event)) return;
    DispatchToMainWindow(event);
}

void X11Platform::DispatchToMainWindow(const xcb_generic_event_t& event) {
    if (window_ == 0) return;
    switch (event.response_type & 0x7F) {
        case XCB_EXPOSE: {
            const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
            if (e.window == window_) damage_.Add({e.x, e.y, e.x + e.width, e.y + e.height});
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
            if (e.window != window_) break;
            if (IsDeleteRequest(*display_, e)) RequestClose();
            else AnswerPing(*display_, e);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
            if (e.window == window_ && e.atom == display_->Atom().WmState) ReadMinimized();
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            if (e.window != window_) break;
            // Another client destroyed it: only its graphics context is left to free.
            xcb_free_gc(display_->Connection(), gc_);
            window_ = 0;
            gc_ = 0;
            damage_.Clear();
            RequestClose();
            break;
        }
        default: break;
    }
}

void X11Platform::ReadMinimized() {
    xcb_connection_t* c = display_->Connection();
    const xcb_atom_t wmState = display_->Atom().WmState;
    const auto reply = display_->Ask(xcb_get_property(c, 0, window_, wmState, wmState, 0, 2), xcb_get_property_reply,
                                     "cannot read WM_STATE");
    if (!reply) return;
    bool minimized = false;
    if (reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 4)
        minimized = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())) == IconicState;
    if (minimized == minimized_) return;
    minimized_ = minimized;
    if (events_ != nullptr) events_->OnMinimized(minimized);
}

}  // namespace x11
