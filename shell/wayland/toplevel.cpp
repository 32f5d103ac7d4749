#include "shell/wayland/toplevel.h"

#include <algorithm>
#include <cstring>

#include "shell/errors.h"
#include "shell/linux/form_color.h"
#include "shell/stderr_line.h"
#include "shell/wayland/raster_picture.h"

namespace wayland {

const xdg_surface_listener Toplevel::SurfaceListener = {
    .configure = &Toplevel::OnSurfaceConfigure,
};

const xdg_toplevel_listener Toplevel::ToplevelListener = {
    .configure = &Toplevel::OnToplevelConfigure,
    .close = &Toplevel::OnToplevelClose,
    // Later versions only.
    .configure_bounds = nullptr,
    .wm_capabilities = nullptr,
};

const wl_surface_listener Toplevel::OutputsListener = {
    .enter = &Toplevel::OnSurfaceEnter,
    .leave = &Toplevel::OnSurfaceLeave,
#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
    // Later versions only, and only in the headers of libwayland 1.22 on.
    .preferred_buffer_scale = nullptr,
    .preferred_buffer_transform = nullptr,
#endif
};

const wp_fractional_scale_v1_listener Toplevel::ScaleListener = {
    .preferred_scale = &Toplevel::OnPreferredScale,
};

const wl_callback_listener Toplevel::FrameListener = {
    .done = &Toplevel::OnFrameDone,
};

ScaleFacts OutputScaleFacts(const Output& output, std::uint32_t preferredScale120) {
    ScaleFacts facts;
    facts.ModeWidth = output.Width();
    facts.ModeHeight = output.Height();
    facts.OutputLogicalWidth = output.LogicalWidth;
    facts.OutputLogicalHeight = output.LogicalHeight;
    facts.IntegerScale = output.Scale;
    facts.PreferredScale120 = preferredScale120;
    return facts;
}

Toplevel::Toplevel(const Connection& connection, const shell::WindowSpec& window, std::uint32_t& preferredScale120,
                   std::function<void()> closeRequested, std::function<void(const board::Rect&)> repaint)
    : connection_(connection),
      preferredScale120_(preferredScale120),
      closeRequested_(std::move(closeRequested)),
      repaint_(std::move(repaint)),
      width_(std::max(1, window.Bounds.Width())),
      height_(std::max(1, window.Bounds.Height())),
      xdg_(connection.Global(), SurfaceListener, ToplevelListener, this, window.Title.c_str()) {
    const Globals& g = connection_.Global();
    wl_surface_add_listener(xdg_.Surface.get(), &OutputsListener, this);
    if (window.Borderless) {
        // The program covers the screen it captured: that output, whole,
        // without anything of the desktop's around it.
        const Output* output = connection_.PrimaryOutput();
        xdg_toplevel_set_fullscreen(xdg_.Toplevel.get(), output != nullptr ? output->Handle.get() : nullptr);
    }
    // The viewport maps the physical buffer onto a logical size wherever the
    // output's scale is no whole number.
    if (g.Viewporter != nullptr) viewport_.reset(wp_viewporter_get_viewport(g.Viewporter.get(), xdg_.Surface.get()));
    if (viewport_ != nullptr && g.FractionalScaleManager != nullptr) {
        fractional_.reset(
            wp_fractional_scale_manager_v1_get_fractional_scale(g.FractionalScaleManager.get(), xdg_.Surface.get()));
        wp_fractional_scale_v1_add_listener(fractional_.get(), &ScaleListener, this);
    }
    // Without a single buffer the window could never show anything: it is
    // refused at its creation, as a window system refuses a window, rather
    // than left unseen to wait for memory on every wake-up.
    if (FreeBuffer() == nullptr) throw shell::EOutOfResources(shell::SOutOfResources);
}

void Toplevel::Show() {
    if (shown_) return;
    shown_ = true;
    configured_ = false;
    // The first commit carries no buffer: the compositor answers with the
    // window's configure, acknowledged before the first buffer.
    ApplyScale();
    wl_surface_commit(xdg_.Surface.get());
    wl_display_flush(connection_.Display());
}

void Toplevel::Present(const shell::DisplayPicture& firstBoard, const shell::DisplayPicture& tile,
                       std::span<const board::CellCopy> copies) {
    const RasterPicture& first = PictureOf(firstBoard);
    const RasterPicture& hole = PictureOf(tile);
    for (const board::CellCopy& copy : copies) {
        const RasterPicture& from = copy.FromTile ? hole : first;
        history_.Add(Paint::Copy(copy.Target, from.Pixels(), copy.SourceX, copy.SourceY, from.Overlay()));
        unsent_.Add(copy.Target);
    }
    changed_ = changed_ || !copies.empty();
}

void Toplevel::PaintBackground(std::span<const board::Rect> areas) {
    for (const board::Rect& area : areas) {
        history_.Add(Paint::Filled(area, linux_desktop::FormColor));
        unsent_.Add(area);
    }
    changed_ = changed_ || !areas.empty();
}

void Toplevel::OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    auto* self = static_cast<Toplevel*>(data);
    xdg_surface_ack_configure(surface, serial);
    if (!self->configured_) {
        self->configured_ = true;
        self->changed_ = true;
    }
    // A new size in the compositor's units may need a new viewport.
    self->ApplyScale();
}

void Toplevel::OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                                   wl_array* states) {
    auto* self = static_cast<Toplevel*>(data);
    self->logicalWidth_ = width;
    self->logicalHeight_ = height;
    self->fullscreen_ = false;
    if (states != nullptr)
        for (std::size_t i = 0; i + sizeof(std::uint32_t) <= states->size; i += sizeof(std::uint32_t)) {
            std::uint32_t state;
            std::memcpy(&state, static_cast<const char*>(states->data) + i, sizeof state);
            if (state == XDG_TOPLEVEL_STATE_FULLSCREEN) self->fullscreen_ = true;
        }
}

void Toplevel::OnToplevelClose(void* data, xdg_toplevel*) { static_cast<Toplevel*>(data)->closeRequested_(); }

void Toplevel::OnSurfaceEnter(void* data, wl_surface*, wl_output* output) {
    auto* self = static_cast<Toplevel*>(data);
    // An output already gone is named as none.
    if (output == nullptr || self->connection_.OutputOf(output) == nullptr) return;
    std::erase(self->entered_, output);
    self->entered_.push_back(output);
    self->ApplyScale();
}

void Toplevel::OnSurfaceLeave(void* data, wl_surface*, wl_output* output) {
    auto* self = static_cast<Toplevel*>(data);
    std::erase(self->entered_, output);
    self->ApplyScale();
}

void Toplevel::OutputsChanged() {
    // A handle of an output that went is no output any more, and its
    // address may come back as another's.
    std::erase_if(entered_, [this](wl_output* output) { return connection_.OutputOf(output) == nullptr; });
    ApplyScale();
}

const Output* Toplevel::WindowOutput() const {
    for (auto it = entered_.rbegin(); it != entered_.rend(); ++it)
        if (const Output* output = connection_.OutputOf(*it)) return output;
    return connection_.PrimaryOutput();
}

ScaleFacts Toplevel::FactsOf(const Output& output) const {
    ScaleFacts facts = OutputScaleFacts(output, preferredScale120_);
    facts.ConfiguredWidth = logicalWidth_;
    facts.ConfiguredHeight = logicalHeight_;
    facts.HaveViewport = viewport_ != nullptr;
    facts.Windowed = !fullscreen_;
    return facts;
}

std::int32_t Toplevel::ScreenDpi() const {
    if (const Output* output = WindowOutput()) return ScreenDpiOf(FactsOf(*output));
    ScaleFacts none;
    none.PreferredScale120 = preferredScale120_;
    return ScreenDpiOf(none);
}

void Toplevel::OnPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
    auto* self = static_cast<Toplevel*>(data);
    if (self->preferredScale120_ == scale) return;
    self->preferredScale120_ = scale;
    self->changed_ = true;
    self->unsent_.Add({0, 0, self->width_, self->height_});
}

void Toplevel::OnFrameDone(void* data, wl_callback*, std::uint32_t) { static_cast<Toplevel*>(data)->frame_.reset(); }

void Toplevel::ApplyScale() {
    const Output* output = WindowOutput();
    // On no output at all the window keeps what it had.
    if (output == nullptr || output->ModeWidth <= 0 || output->ModeHeight <= 0) return;
    // The buffer holds the board in screen pixels and covers the output;
    // the surface is that buffer seen at the output's real scale, so board
    // pixel (x, y) lands on screen pixel (x, y).
    const SurfaceScale wanted = ChooseSurfaceScale(FactsOf(*output));
    // Surface state stays until it is changed: a commit of each step sends
    // none of it again unless the scale moved.
    if (applied_ && wanted == *applied_) return;
    if (wanted.BufferWidth != width_ || wanted.BufferHeight != height_) {
        // The output's mode changed, the window went to another output or
        // it was given a size of its own: new buffers of its size, all
        // painted anew by the program. The board stays where it was, its
        // pixels 1:1; the rest gets the background.
        width_ = wanted.BufferWidth;
        height_ = wanted.BufferHeight;
        buffers_.clear();
        bufferLimit_ = MaxBuffers;  // buffers of the new size may fit where the old ones did not
        history_ = PaintHistory();
        unsent_.Clear();
        attached_ = false;
        repaint_({0, 0, width_, height_});
    }
    applied_ = wanted;
    if (viewport_ != nullptr)
        wp_viewport_set_destination(viewport_.get(), wanted.DestinationWidth, wanted.DestinationHeight);
    // Every wl_compositor the connection takes has it (damage_buffer came later).
    wl_surface_set_buffer_scale(xdg_.Surface.get(), wanted.BufferScale);
}

ShmBuffer* Toplevel::FreeBuffer() {
    // The free buffer that lags least behind, so that the least is replayed.
    ShmBuffer* best = nullptr;
    for (const auto& buffer : buffers_)
        if (!buffer->Busy() && (best == nullptr || buffer->Shows > best->Shows)) best = buffer.get();
    if (best != nullptr || buffers_.size() >= bufferLimit_) return best;
    ShmFailure failure;
    auto buffer = ShmBuffer::Create(connection_.Global().Shm.get(), width_, height_, width_ * 4, WL_SHM_FORMAT_XRGB8888,
                                    &failure);
    if (!buffer) {
        // The window makes do with the buffers it has; without any it is refused.
        bufferLimit_ = buffers_.size();
        if (buffers_.empty())
            shell::WriteStderrLine(
                Backend, "cannot make the window's buffer of " + std::to_string(width_) + "x" + std::to_string(height_),
                failure.Text());
        return nullptr;
    }
    buffers_.push_back(std::move(buffer));
    return buffers_.back().get();
}

void Toplevel::CommitFrame() {
    if (!shown_ || !configured_ || frame_ != nullptr) return;
    // A new size drops the buffers and the history: nothing to send until repainted.
    ApplyScale();
    // Nothing but the board ever shows: no buffer before its first paint.
    if (!changed_ || history_.Last() == 0) return;
    ShmBuffer* buffer = FreeBuffer();
    if (buffer == nullptr) return;  // a release will come
    history_.ReplaySince(buffer->Shows, buffer->Pixels());
    buffer->Shows = history_.Last();
    wl_surface* surface = xdg_.Surface.get();
    wl_surface_attach(surface, buffer->Handle(), 0, 0);
    const bool whole = !attached_;
    if (whole) {
        wl_surface_damage_buffer(surface, 0, 0, width_, height_);
    } else {
        for (const board::Rect& r : unsent_.Rects())
            wl_surface_damage_buffer(surface, r.Left, r.Top, r.Width(), r.Height());
    }
    frame_.reset(wl_surface_frame(surface));
    wl_callback_add_listener(frame_.get(), &FrameListener, this);
    wl_surface_commit(surface);
    buffer->SetBusy();
    attached_ = true;
    changed_ = false;
    unsent_.Clear();
}

}  // namespace wayland
