#include "shell/wayland/wayland_platform.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <new>

#if JUMBREL_HAVE_FRACTIONAL_SCALE
#include "fractional-scale-v1-client-protocol.h"
#endif
#include "shell/errors.h"
#include "shell/wayland/error_box.h"
#include "shell/linux/process_info.h"
#include "shell/wayland/screen_capture.h"
#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace wayland {

namespace {

constexpr board::Pixel FormColor = 0xF0F0F0;
constexpr std::int32_t DefaultDpi = 96;
constexpr std::uint32_t ScaleUnit = 120;  // fractional-scale's unit: 120 is 1.0
constexpr const char* AppId = "jumbrel";
constexpr std::uint32_t LeftButtonCode = 0x110;  // BTN_LEFT

std::shared_ptr<board::Raster> NewRaster(std::int32_t width, std::int32_t height) {
    try {
        return std::make_shared<board::Raster>(width, height, board::clWhite);
    } catch (const std::bad_alloc&) {
        throw shell::EOutOfResources(shell::SOutOfResources);
    }
}

// A picture the display keeps, here in the program's own memory: pixels that
// never change once captured or uploaded, and fills laid over them. The first
// board is the screen's picture with the grid lines over it, so the two share
// their pixels and the screen is held once. Both are shared with the paint
// history, which may replay from them after the program let them go. A new
// picture is white without any memory of its own until something reads or
// writes it: the screen's picture gets the capture's memory instead.
class RasterPicture final : public shell::DisplayPicture {
public:
    RasterPicture(std::int32_t width, std::int32_t height) : width_(std::max(0, width)), height_(std::max(0, height)) {}
    explicit RasterPicture(std::shared_ptr<board::Raster> pixels,
                           std::shared_ptr<const std::vector<Fill>> overlay = nullptr)
        : width_(pixels->Width()),
          height_(pixels->Height()),
          pixels_(std::move(pixels)),
          overlay_(std::move(overlay)) {}
    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    const std::shared_ptr<board::Raster>& Pixels() const {
        if (!pixels_) pixels_ = NewRaster(width_, height_);
        return pixels_;
    }
    const std::shared_ptr<const std::vector<Fill>>& Overlay() const { return overlay_; }

    // The pixels, to be written: a copy of its own first if another picture shares them.
    board::Raster& OwnPixels() {
        if (pixels_.use_count() > 1) {
            auto own = NewRaster(width_, height_);
            if (!own->IsEmpty()) own->AssignPixels(*pixels_);
            pixels_ = std::move(own);
        }
        return *Pixels();
    }
    // Pixels of the picture's size, from elsewhere, in place of its own.
    void Adopt(std::shared_ptr<board::Raster> pixels) { pixels_ = std::move(pixels); }
    // Lays fills over the picture; the pictures and paints made before keep theirs.
    void AddFills(std::span<const board::Rect> rects, board::Pixel color) {
        auto fills = overlay_ ? std::make_shared<std::vector<Fill>>(*overlay_) : std::make_shared<std::vector<Fill>>();
        for (const board::Rect& r : rects)
            if (const board::Rect clipped = board::Intersect(r, Bounds()); !clipped.IsEmpty())
                fills->push_back({clipped, color});
        overlay_ = std::move(fills);
    }

private:
    std::int32_t width_;
    std::int32_t height_;
    mutable std::shared_ptr<board::Raster> pixels_;
    std::shared_ptr<const std::vector<Fill>> overlay_;
};

const RasterPicture& PictureOf(const shell::DisplayPicture& picture) {
    return static_cast<const RasterPicture&>(picture);
}

RasterPicture& PictureOf(shell::DisplayPicture& picture) { return static_cast<RasterPicture&>(picture); }

}  // namespace

WaylandPlatform::WaylandPlatform(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {
    connection_->SeatChanged = [this] { UpdateSeat(); };
    UpdateSeat();
}

WaylandPlatform::~WaylandPlatform() {
    connection_->SeatChanged = nullptr;
    if (wl_display_get_error(connection_->Display()) != 0) return;
    if (surface_ != nullptr) DestroyMainWindow();
    if (keyboard_ != nullptr) wl_keyboard_release(keyboard_);
    if (pointer_ != nullptr) wl_pointer_release(pointer_);
}

ErrorBox* WaylandPlatform::BoxOf(wl_surface* surface) const {
    for (ErrorBox* box : boxes_.All())
        if (surface != nullptr && box->Surface() == surface) return box;
    return nullptr;
}

void WaylandPlatform::UpdateSeat() {
    wl_seat* seat = connection_->Global().Seat;
    const std::uint32_t caps = connection_->Global().SeatCapabilities;
    const bool keyboard = seat != nullptr && (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool pointer = seat != nullptr && (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (keyboard && keyboard_ == nullptr) {
        keyboard_ = wl_seat_get_keyboard(seat);
        static const wl_keyboard_listener listener = {
            // The box needs no layout: its keys are told apart by their codes.
            .keymap = [](void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); },
            .enter = [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface,
                        wl_array*) { static_cast<WaylandPlatform*>(data)->keyboardFocus_ = surface; },
            .leave = [](void* data, wl_keyboard*, std::uint32_t,
                        wl_surface*) { static_cast<WaylandPlatform*>(data)->keyboardFocus_ = nullptr; },
            .key =
                [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
                    auto* self = static_cast<WaylandPlatform*>(data);
                    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
                    ErrorBox* box = self->BoxOf(self->keyboardFocus_);
                    // The box is modal: the main window under it passes its keys on
                    // to the box opened last, which the compositor may not have
                    // given the keyboard to.
                    if (box == nullptr && self->keyboardFocus_ != nullptr && self->keyboardFocus_ == self->surface_ &&
                        !self->boxes_.All().empty())
                        box = self->boxes_.All().back();
                    if (box != nullptr) box->KeyPressed(key);
                },
            .modifiers = [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                            std::uint32_t) {},
            .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
        };
        wl_keyboard_add_listener(keyboard_, &listener, this);
    } else if (!keyboard && keyboard_ != nullptr) {
        wl_keyboard_release(keyboard_);
        keyboard_ = nullptr;
        keyboardFocus_ = nullptr;
    }
    if (pointer && pointer_ == nullptr) {
        pointer_ = wl_seat_get_pointer(seat);
        static const wl_pointer_listener listener = {
            .enter =
                [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
                    auto* self = static_cast<WaylandPlatform*>(data);
                    self->pointerFocus_ = surface;
                    self->pointerX_ = wl_fixed_to_int(x);
                    self->pointerY_ = wl_fixed_to_int(y);
                },
            .leave = [](void* data, wl_pointer*, std::uint32_t,
                        wl_surface*) { static_cast<WaylandPlatform*>(data)->pointerFocus_ = nullptr; },
            .motion =
                [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
                    auto* self = static_cast<WaylandPlatform*>(data);
                    self->pointerX_ = wl_fixed_to_int(x);
                    self->pointerY_ = wl_fixed_to_int(y);
                },
            .button =
                [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
                    auto* self = static_cast<WaylandPlatform*>(data);
                    if (button != LeftButtonCode) return;
                    if (ErrorBox* box = self->BoxOf(self->pointerFocus_))
                        box->LeftButton(state == WL_POINTER_BUTTON_STATE_PRESSED, self->pointerX_, self->pointerY_);
                },
            .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
            .frame = [](void*, wl_pointer*) {},
            .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
            .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
            .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
            .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
        };
        wl_pointer_add_listener(pointer_, &listener, this);
    } else if (!pointer && pointer_ != nullptr) {
        wl_pointer_release(pointer_);
        pointer_ = nullptr;
        pointerFocus_ = nullptr;
    }
}

shell::ScreenSize WaylandPlatform::GetScreenSize() {
    const Output* output = connection_->PrimaryOutput();
    if (output == nullptr) return {};
    return {output->Width(), output->Height()};
}

std::int32_t WaylandPlatform::GetScreenDpiY() {
    // A desktop scaled up by N is a screen of N times the usual density, as
    // an X desktop's Xft.dpi would say.
    const Output* output = connection_->PrimaryOutput();
    if (preferredScale120_ != 0) return std::int32_t(std::lround(DefaultDpi * double(preferredScale120_) / ScaleUnit));
    return output != nullptr ? DefaultDpi * output->Scale : DefaultDpi;
}

board::UtcTimeOfDay WaylandPlatform::GetUtcTimeOfDay() { return linux_desktop::UtcTimeOfDay(); }

std::string WaylandPlatform::GetApplicationTitle() { return linux_desktop::ApplicationTitle(); }

board::Raster WaylandPlatform::CreateImage(std::int32_t width, std::int32_t height) {
    try {
        return board::Raster(width, height, board::clWhite);
    } catch (const std::bad_alloc&) {
        throw shell::EOutOfResources(shell::SOutOfResources);
    }
}

board::TextRenderer& WaylandPlatform::GetTextRenderer() { return font_; }

std::unique_ptr<shell::DisplayPicture> WaylandPlatform::CreatePicture(std::int32_t width, std::int32_t height) {
    // Checked now, so that a picture too big fails where the program asks for it.
    if (std::int64_t(std::max(0, width)) * std::max(0, height) > std::int64_t(INT32_MAX / 4))
        throw shell::EOutOfResources(shell::SOutOfResources);
    return std::make_unique<RasterPicture>(width, height);
}

void WaylandPlatform::CaptureScreen(shell::DisplayPicture& picture) {
    RasterPicture& target = PictureOf(picture);
    if (target.IsEmpty()) return;
    ScreenCapture capture = CapturePrimaryOutput(*connection_, target.Width(), target.Height(), signals_);
    if (capture.Pixels) target.Adopt(std::move(capture.Pixels));
    if (capture.CloseRequested) RequestClose();
}

std::unique_ptr<shell::DisplayPicture> WaylandPlatform::CopyPicture(const shell::DisplayPicture& source) {
    // The same pixels: neither picture ever writes them again, only fills over them.
    const RasterPicture& from = PictureOf(source);
    return std::make_unique<RasterPicture>(from.Pixels(), from.Overlay());
}

void WaylandPlatform::FillRects(shell::DisplayPicture& picture, std::span<const board::Rect> rects,
                                board::Pixel color) {
    PictureOf(picture).AddFills(rects, color);
}

std::unique_ptr<shell::DisplayPicture> WaylandPlatform::UploadPicture(const board::Raster& image) {
    auto copy = NewRaster(image.Width(), image.Height());
    if (!copy->IsEmpty()) copy->AssignPixels(image);
    return std::make_unique<RasterPicture>(std::move(copy));
}

void WaylandPlatform::CreateMainWindow(const shell::WindowSpec& window) {
    if (surface_ != nullptr) return;
    const Globals& g = connection_->Global();
    if (g.Compositor == nullptr || g.WmBase == nullptr || g.Shm == nullptr)
        throw shell::EOutOfResources(shell::SOutOfResources);
    width_ = std::max(1, window.Bounds.Width());
    height_ = std::max(1, window.Bounds.Height());
    surface_ = wl_compositor_create_surface(g.Compositor);
    xdgSurface_ = xdg_wm_base_get_xdg_surface(g.WmBase, surface_);
    static const xdg_surface_listener surfaceListener = {
        .configure = [](void* data, xdg_surface*,
                        std::uint32_t serial) { static_cast<WaylandPlatform*>(data)->Configured(serial); },
    };
    xdg_surface_add_listener(xdgSurface_, &surfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    static const xdg_toplevel_listener toplevelListener = {
        .configure =
            [](void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
                auto* self = static_cast<WaylandPlatform*>(data);
                self->logicalWidth_ = width;
                self->logicalHeight_ = height;
            },
        .close = [](void* data, xdg_toplevel*) { static_cast<WaylandPlatform*>(data)->RequestClose(); },
        // Later versions only.
        .configure_bounds = nullptr,
        .wm_capabilities = nullptr,
    };
    xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
    xdg_toplevel_set_title(toplevel_, window.Title.c_str());
    xdg_toplevel_set_app_id(toplevel_, AppId);
    if (window.Borderless) {
        // The program covers the screen it captured: that output, whole,
        // without anything of the desktop's around it.
        const Output* output = connection_->PrimaryOutput();
        xdg_toplevel_set_fullscreen(toplevel_, output != nullptr ? output->Handle : nullptr);
    }
#if JUMBREL_HAVE_FRACTIONAL_SCALE
    if (g.Viewporter != nullptr && g.FractionalScale != nullptr) {
        viewport_ = wp_viewporter_get_viewport(g.Viewporter, surface_);
        fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(g.FractionalScale, surface_);
        static const wp_fractional_scale_v1_listener scaleListener = {
            .preferred_scale =
                [](void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
                    auto* self = static_cast<WaylandPlatform*>(data);
                    if (self->preferredScale120_ == scale) return;
                    self->preferredScale120_ = scale;
                    self->changed_ = true;
                    self->unsent_.Add({0, 0, self->width_, self->height_});
                },
        };
        wp_fractional_scale_v1_add_listener(fractional_, &scaleListener, this);
    }
#endif
    connection_->Check();
}

void WaylandPlatform::ShowMainWindow() {
    if (surface_ == nullptr || shown_) return;
    shown_ = true;
    configured_ = false;
    // The first commit carries no buffer: the compositor answers with the
    // window's configure, acknowledged before the first buffer.
    ApplyScale();
    wl_surface_commit(surface_);
    wl_display_flush(connection_->Display());
}

void WaylandPlatform::HideMainWindow() {
    if (surface_ == nullptr || !shown_) return;
    shown_ = false;
    configured_ = false;
    attached_ = false;
    // An unmapped surface gets no frame callbacks: the next show starts anew.
    if (frame_ != nullptr) wl_callback_destroy(frame_);
    frame_ = nullptr;
    wl_surface_attach(surface_, nullptr, 0, 0);
    wl_surface_commit(surface_);
    wl_display_flush(connection_->Display());
}

void WaylandPlatform::DestroyMainWindow() {
    if (surface_ == nullptr) return;
    if (frame_ != nullptr) wl_callback_destroy(frame_);
#if JUMBREL_HAVE_FRACTIONAL_SCALE
    if (fractional_ != nullptr) wp_fractional_scale_v1_destroy(fractional_);
#endif
    if (viewport_ != nullptr) wp_viewport_destroy(viewport_);
    xdg_toplevel_destroy(toplevel_);
    xdg_surface_destroy(xdgSurface_);
    wl_surface_destroy(surface_);
    buffers_.clear();
    ForgetWindow();
    wl_display_flush(connection_->Display());
}

void WaylandPlatform::ForgetWindow() {
    surface_ = nullptr;
    applied_.reset();
    xdgSurface_ = nullptr;
    toplevel_ = nullptr;
    viewport_ = nullptr;
    fractional_ = nullptr;
    frame_ = nullptr;
    shown_ = configured_ = attached_ = changed_ = false;
    damage_.Clear();
    unsent_.Clear();
    history_ = PaintHistory();
}

void WaylandPlatform::Invalidate(const board::Rect& area) { damage_.Add(area); }

void WaylandPlatform::PresentBoard(const shell::DisplayPicture& firstBoard, const shell::DisplayPicture& tile,
                                   std::span<const board::CellCopy> copies) {
    if (surface_ == nullptr) return;
    const RasterPicture& first = PictureOf(firstBoard);
    const RasterPicture& hole = PictureOf(tile);
    for (const board::CellCopy& copy : copies) {
        const RasterPicture& from = copy.FromTile ? hole : first;
        history_.Add(Paint::Copy(copy.Target, from.Pixels(), copy.SourceX, copy.SourceY, from.Overlay()));
        unsent_.Add(copy.Target);
    }
    changed_ = changed_ || !copies.empty();
}

void WaylandPlatform::PaintWindowBackground(std::span<const board::Rect> areas) {
    if (surface_ == nullptr) return;
    for (const board::Rect& area : areas) {
        history_.Add(Paint::Filled(area, FormColor));
        unsent_.Add(area);
    }
    changed_ = changed_ || !areas.empty();
}

void WaylandPlatform::Configured(std::uint32_t serial) {
    xdg_surface_ack_configure(xdgSurface_, serial);
    if (!configured_) {
        configured_ = true;
        changed_ = true;
    }
    // A new size in the compositor's units may need a new viewport.
    ApplyScale();
}

void WaylandPlatform::ApplyScale() {
    if (surface_ == nullptr) return;
    // The buffer holds the board in screen pixels; the surface is that
    // buffer seen at the output's scale, so board pixel (x, y) lands on
    // screen pixel (x, y).
    SurfaceScale wanted;
    const bool fractionalScale = preferredScale120_ != 0 && preferredScale120_ % ScaleUnit != 0;
    if (fractionalScale && viewport_ != nullptr) {
        const std::int32_t w = logicalWidth_ > 0
                                   ? logicalWidth_
                                   : std::int32_t(std::lround(width_ * double(ScaleUnit) / preferredScale120_));
        const std::int32_t h = logicalHeight_ > 0
                                   ? logicalHeight_
                                   : std::int32_t(std::lround(height_ * double(ScaleUnit) / preferredScale120_));
        wanted = {1, std::max(1, w), std::max(1, h)};
    } else {
        std::int32_t scale = 1;
        if (preferredScale120_ != 0) scale = std::int32_t(preferredScale120_ / ScaleUnit);
        else if (const Output* output = connection_->PrimaryOutput()) scale = output->Scale;
        wanted = {std::max(1, scale), -1, -1};
    }
    // Surface state stays until it is changed: a commit of each step sends
    // none of it again unless the scale moved.
    if (applied_ && wanted == *applied_) return;
    applied_ = wanted;
    if (viewport_ != nullptr) wp_viewport_set_destination(viewport_, wanted.DestinationWidth, wanted.DestinationHeight);
    if (connection_->Global().CompositorVersion >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
        wl_surface_set_buffer_scale(surface_, wanted.BufferScale);
}

ShmBuffer* WaylandPlatform::FreeBuffer() {
    // The free buffer that lags least behind, so that the least is replayed.
    ShmBuffer* best = nullptr;
    for (const auto& buffer : buffers_)
        if (!buffer->Busy() && (best == nullptr || buffer->Shows > best->Shows)) best = buffer.get();
    if (best != nullptr || buffers_.size() >= MaxBuffers) return best;
    auto buffer = ShmBuffer::Create(connection_->Global().Shm, width_, height_, width_ * 4, WL_SHM_FORMAT_XRGB8888);
    if (!buffer) return nullptr;
    buffers_.push_back(std::move(buffer));
    return buffers_.back().get();
}

void WaylandPlatform::CommitFrame() {
    if (surface_ == nullptr || !shown_ || !configured_ || frame_ != nullptr) return;
    // Nothing but the board ever shows: no buffer before its first paint.
    if (!changed_ || history_.Last() == 0) return;
    ShmBuffer* buffer = FreeBuffer();
    if (buffer == nullptr) return;  // a release will come
    history_.ReplaySince(buffer->Shows, buffer->Pixels());
    buffer->Shows = history_.Last();
    ApplyScale();
    wl_surface_attach(surface_, buffer->Handle(), 0, 0);
    const bool whole = !attached_;
    if (whole) {
        wl_surface_damage_buffer(surface_, 0, 0, width_, height_);
    } else {
        for (const board::Rect& r : unsent_.Rects())
            wl_surface_damage_buffer(surface_, r.Left, r.Top, r.Width(), r.Height());
    }
    frame_ = wl_surface_frame(surface_);
    static const wl_callback_listener frameListener = {
        .done = [](void* data, wl_callback*, std::uint32_t) { static_cast<WaylandPlatform*>(data)->FrameDone(); },
    };
    wl_callback_add_listener(frame_, &frameListener, this);
    wl_surface_commit(surface_);
    buffer->SetBusy();
    attached_ = true;
    changed_ = false;
    unsent_.Clear();
}

void WaylandPlatform::FrameDone() {
    if (frame_ != nullptr) wl_callback_destroy(frame_);
    frame_ = nullptr;
}

shell::TimerId WaylandPlatform::StartTimer(std::uint32_t intervalMs) { return timers_.Start(intervalMs); }

void WaylandPlatform::StopTimer(shell::TimerId timer) { timers_.Stop(timer); }

void WaylandPlatform::Attach(shell::PlatformEvents& events) { events_ = &events; }

void WaylandPlatform::RunEventLoop() {
    struct Detach {
        shell::PlatformEvents*& sink;
        ~Detach() { sink = nullptr; }
    } detach{events_};
    RunUntil([this] { return quit_; });
}

void WaylandPlatform::PostQuit() { quit_ = true; }

void WaylandPlatform::ShowErrorBox(const std::string& title, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), message.c_str());
    if (quit_) return;
    connection_->Check();
    ErrorBox box(*connection_, font_, title, message, shown_ ? toplevel_ : nullptr);
    const auto open = boxes_.Open(box);
    RunUntil([this, &box] { return box.Dismissed() || quit_; });
}

void WaylandPlatform::RequestClose() {
    // A close request ends any error box that is open, as the owner closes.
    boxes_.DismissAll();
    if (events_ != nullptr) events_->OnCloseRequest();
}

void WaylandPlatform::RunUntil(const std::function<bool()>& done) {
    wl_display* display = connection_->Display();
    const int displayFd = wl_display_get_fd(display);
    // Kept from one wake-up to the next so that a step allocates nothing; of
    // this loop's own, as an error box runs a loop inside a tick or a paint.
    std::vector<pollfd> fds;
    std::vector<shell::TimerId> polledTimers;
    std::vector<shell::TimerId> due;
    std::vector<board::Rect> paintAreas;
    const auto lost = [this] { throw shell::EDisplayLost(connection_->LostMessage()); };
    for (;;) {
        if (done()) return;
        ServePaint(paintAreas);
        if (done()) return;
        CommitFrame();

        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) lost();
            if (done()) return;
        }
        // What does not fit in the socket now is sent on the next wake-up.
        bool sendLater = false;
        if (wl_display_flush(display) < 0) {
            if (errno != EAGAIN) {
                wl_display_cancel_read(display);
                lost();
            }
            sendLater = true;
        }
        fds.clear();
        polledTimers.clear();
        fds.push_back({displayFd, short(POLLIN | (sendLater ? POLLOUT : 0)), 0});
        const std::size_t signalIndex = fds.size();
        if (signals_.Fd() >= 0) fds.push_back({signals_.Fd(), POLLIN, 0});
        const std::size_t firstTimer = fds.size();
        if (events_ != nullptr) timers_.AppendPollFds(fds, polledTimers);
        const int ready = poll(fds.data(), fds.size(), -1);
        if (ready < 0) {
            wl_display_cancel_read(display);
            if (errno != EINTR) lost();
            continue;
        }
        if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            if (wl_display_read_events(display) < 0) lost();
        } else {
            wl_display_cancel_read(display);
        }
        if (wl_display_dispatch_pending(display) < 0) lost();
        if (done()) return;

        if (signals_.Fd() >= 0 && (fds[signalIndex].revents & POLLIN) != 0 && signals_.Take()) {
            RequestClose();
            if (done()) return;
        }
        due.clear();
        for (std::size_t i = firstTimer; i < fds.size(); ++i)
            if ((fds[i].revents & POLLIN) != 0) due.push_back(polledTimers[i - firstTimer]);
        DeliverTimers(due, done);
    }
}

void WaylandPlatform::DeliverTimers(const std::vector<shell::TimerId>& due, const std::function<bool()>& done) {
    for (const shell::TimerId id : due) {
        // An earlier tick (or an error box it opened) may have stopped this
        // timer or taken its expirations already.
        if (!timers_.TakeExpirations(id) || events_ == nullptr) continue;
        events_->OnTimer(id);
        if (done()) return;
    }
}

void WaylandPlatform::ServePaint(std::vector<board::Rect>& areas) {
    if (damage_.IsEmpty()) return;
    if (surface_ == nullptr) {
        damage_.Clear();
        return;
    }
    if (events_ == nullptr) return;
    areas.assign(damage_.Rects().begin(), damage_.Rects().end());
    damage_.Clear();
    events_->OnPaint(areas);
}

}  // namespace wayland
