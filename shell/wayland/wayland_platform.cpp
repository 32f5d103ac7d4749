/*
 * Turns the program's platform calls into work on one Wayland connection, and serves that
 * connection's socket to the event loop. Picture calls go to RasterPicture, and window calls go to
 * window_, where showing, presenting and painting do nothing while it is null. Each loop pass runs
 * BeforeWait, which paints, commits and prepares a read, then a poll, then AfterWait or
 * WaitFailed, which must end that prepared read. A broken connection leaves these steps as the
 * exception thrown by Lost.
 */
#include "shell/wayland/wayland_platform.h"

#include <poll.h>

#include <cerrno>

#include "shell/errors.h"
#include "shell/wayland/error_box.h"
#include "shell/wayland/raster_picture.h"
#include "shell/wayland/screen_capture.h"

namespace wayland {

WaylandPlatform::WaylandPlatform(std::unique_ptr<Connection> connection)
    : LinuxPlatform(*this, Backend),
      connection_(std::move(connection)),
      seat_(*connection_, loop_.Boxes(), [this] { return window_ != nullptr ? window_->Surface() : nullptr; }) {
    // Outputs can change before the window exists or after it is destroyed, so window_ is tested
    // at each call, not once here.
    connection_->OutputsChanged = [this] {
        if (window_ != nullptr) window_->OutputsChanged();
    };
}

WaylandPlatform::~WaylandPlatform() {
    // The callback holds this object, so it is cleared before teardown starts.
    connection_->OutputsChanged = nullptr;
    // After a display error, the window is left to its member destructor, without the flush.
    if (wl_display_get_error(connection_->Display()) == 0) DestroyMainWindow();
}

shell::ScreenSize WaylandPlatform::GetScreenSize() {
    const Output* output = connection_->PrimaryOutput();
    if (output == nullptr) return {};
    return {output->Width(), output->Height()};
}

std::int32_t WaylandPlatform::GetScreenDpiY() {
    // The density of the output the window is on, at its real scale; before
    // the window, of the primary output.
    if (window_ != nullptr) return window_->ScreenDpi();
    // With no output, only the preferred scale is filled in; it counts in 120ths, so 180 means
    // 1.5.
    ScaleFacts facts;
    if (const Output* output = connection_->PrimaryOutput()) facts = OutputScaleFacts(*output, preferredScale120_);
    else facts.PreferredScale120 = preferredScale120_;
    return ScreenDpiOf(facts);
}

std::unique_ptr<shell::DisplayPicture> WaylandPlatform::CreatePicture(std::int32_t width, std::int32_t height) {
    return RasterPicture::Create(width, height);
}

void WaylandPlatform::CaptureScreen(shell::DisplayPicture& picture) {
    RasterPicture& target = PictureOf(picture);
    if (target.IsEmpty()) return;
    ScreenCapture capture = CapturePrimaryOutput(*connection_, target.Width(), target.Height(), loop_.Signals());
    // A capture without pixels leaves the picture as it was; a close request is still passed on.
    if (capture.Pixels) target.Adopt(std::move(capture.Pixels));
    if (capture.CloseRequested) loop_.RequestClose();
}

std::unique_ptr<shell::DisplayPicture> WaylandPlatform::CopyPicture(const shell::DisplayPicture& source) {
    return PictureOf(source).Copy();
}

void WaylandPlatform::FillRects(shell::DisplayPicture& picture, std::span<const board::Rect> rects,
                                board::Pixel color) {
    PictureOf(picture).AddFills(rects, color);
}

std::unique_ptr<shell::DisplayPicture> WaylandPlatform::UploadPicture(const board::Raster& image) {
    return RasterPicture::Upload(image);
}

void WaylandPlatform::CreateMainWindow(const shell::WindowSpec& window) {
    // A second call keeps the existing window and ignores the new spec.
    if (window_ != nullptr) return;
    window_ = std::make_unique<Toplevel>(
        *connection_, window, preferredScale120_, [this] { loop_.QueueClose(); },
        [this](const board::Rect& area) { loop_.Invalidate(area); });
    connection_->Check();
}

void WaylandPlatform::ShowMainWindow() {
    if (window_ != nullptr) window_->Show();
}

void WaylandPlatform::DestroyMainWindow() {
    if (window_ == nullptr) return;
    window_.reset();
    // Damage marked for the old window must not carry over to a later one.
    loop_.ForgetDamage();
    wl_display_flush(connection_->Display());
}

void WaylandPlatform::PresentBoard(const shell::DisplayPicture& firstBoard, const shell::DisplayPicture& tile,
                                   std::span<const board::CellCopy> copies) {
    if (window_ != nullptr) window_->Present(firstBoard, tile, copies);
}

void WaylandPlatform::PaintWindowBackground(std::span<const board::Rect> areas) {
    if (window_ != nullptr) window_->PaintBackground(areas);
}

void WaylandPlatform::ShowErrorBox(const std::string& title, const std::string& message) {
    if (!loop_.TellError(title, message)) return;
    connection_->Check();
    ErrorBox box(*connection_, font_, title, message, window_ != nullptr ? window_->ShownToplevel() : nullptr);
    loop_.RunModal(box);
}

int WaylandPlatform::Fd() const { return wl_display_get_fd(connection_->Display()); }

void WaylandPlatform::Lost() const { throw shell::EDisplayLost(connection_->LostMessage()); }

linux_desktop::DisplaySource::Next WaylandPlatform::BeforeWait(const linux_desktop::Done& done,
                                                               const std::function<void()>& paint, short& events) {
    wl_display* display = connection_->Display();
    if (done()) return Next::Stop;
    paint();
    // Painting can itself end the loop, so the condition is tested again before the frame is
    // committed.
    if (done()) return Next::Stop;
    if (window_ != nullptr) window_->CommitFrame();

    // libwayland refuses to prepare a read while events are queued, so they are dispatched until
    // it agrees. The returns inside this loop hold no prepared read and need no cancel.
    while (wl_display_prepare_read(display) != 0) {
        if (wl_display_dispatch_pending(display) < 0) Lost();
        if (done()) return Next::Stop;
        // The compositor asked the window to close: the loop acts on it before any wait.
        if (loop_.CloseQueued()) return Next::Again;
    }
    // What does not fit in the socket now is sent on the next wake-up.
    bool sendLater = false;
    if (wl_display_flush(display) < 0) {
        if (errno != EAGAIN) {
            // The prepared read must be given up before the throw.
            wl_display_cancel_read(display);
            Lost();
        }
        sendLater = true;
    }
    // POLLOUT is asked for only with unsent data; otherwise a writable socket would wake the loop
    // constantly.
    events = short(POLLIN | (sendLater ? POLLOUT : 0));
    return Next::Wait;
}

void WaylandPlatform::WaitFailed(int error) {
    wl_display_cancel_read(connection_->Display());
    // An interrupted wait is harmless: the next BeforeWait prepares a new read.
    if (error != EINTR) Lost();
}

bool WaylandPlatform::AfterWait(short revents, const linux_desktop::Done& done) {
    wl_display* display = connection_->Display();
    // Errors and hang-ups also go to the read, which then reports the failure. The read ends the
    // preparation even when it fails, so only the other branch cancels.
    if ((revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(display) < 0) Lost();
    } else {
        wl_display_cancel_read(display);
    }
    // Reading only queues the events; their listeners run here.
    if (wl_display_dispatch_pending(display) < 0) Lost();
    return !done();
}

}  // namespace wayland
