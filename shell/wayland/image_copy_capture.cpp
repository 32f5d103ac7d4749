#include "shell/wayland/image_copy_capture.h"

#include <climits>
#include <memory>
#include <optional>
#include <string>

#include "shell/stderr_line.h"
#include "shell/wayland/shm_buffer.h"

namespace wayland {

namespace {

// A compositor that refuses a buffer for not matching its constraints sends
// new ones; a frame is tried again with them this often in all.
constexpr int FrameAttempts = 3;

// One batch of the session's buffer constraints, as its `done` ends it.
struct Constraints {
    bool HaveSize = false;
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    bool AnyShmFormat = false;
    bool Readable = false;
    std::uint32_t Format = 0;  // the first format the program reads; else the last offered
};

struct SessionState {
    Constraints Announcing;  // the batch being announced
    Constraints Announced;   // the last batch that `done` ended
    bool InBatch = false;
    unsigned Batches = 0;  // how many batches `done` ended
    bool Stopped = false;
};

// The batch a constraint event belongs to: a new one after a `done`.
Constraints& Batch(void* data) {
    auto* s = static_cast<SessionState*>(data);
    if (!s->InBatch) s->Announcing = {};
    s->InBatch = true;
    return s->Announcing;
}

const ext_image_copy_capture_session_v1_listener SessionListener = {
    .buffer_size =
        [](void* data, ext_image_copy_capture_session_v1*, std::uint32_t width, std::uint32_t height) {
            Constraints& c = Batch(data);
            c.HaveSize = true;
            c.Width = width;
            c.Height = height;
        },
    .shm_format =
        [](void* data, ext_image_copy_capture_session_v1*, std::uint32_t format) {
            Constraints& c = Batch(data);
            c.AnyShmFormat = true;
            if (c.Readable) return;
            c.Format = format;
            c.Readable = IsReadableShmFormat(format);
        },
    .dmabuf_device = [](void* data, ext_image_copy_capture_session_v1*, wl_array*) { Batch(data); },
    .dmabuf_format = [](void* data, ext_image_copy_capture_session_v1*, std::uint32_t, wl_array*) { Batch(data); },
    .done =
        [](void* data, ext_image_copy_capture_session_v1*) {
            auto* s = static_cast<SessionState*>(data);
            Batch(data);
            s->Announced = s->Announcing;
            s->InBatch = false;
            ++s->Batches;
        },
    .stopped = [](void* data, ext_image_copy_capture_session_v1*) { static_cast<SessionState*>(data)->Stopped = true; },
};

struct FrameState {
    bool HaveTransform = false;
    std::int32_t Transform = 0;  // wl_output_transform applied to the buffer's contents
    bool Ready = false;
    bool Failed = false;
    std::uint32_t Reason = 0;  // ext_image_copy_capture_frame_v1_failure_reason
};

const ext_image_copy_capture_frame_v1_listener FrameListener = {
    .transform =
        [](void* data, ext_image_copy_capture_frame_v1*, std::uint32_t transform) {
            auto* s = static_cast<FrameState*>(data);
            s->HaveTransform = true;
            s->Transform = std::int32_t(transform);
        },
    .damage = [](void*, ext_image_copy_capture_frame_v1*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {},
    .presentation_time = [](void*, ext_image_copy_capture_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    .ready = [](void* data, ext_image_copy_capture_frame_v1*) { static_cast<FrameState*>(data)->Ready = true; },
    .failed =
        [](void* data, ext_image_copy_capture_frame_v1*, std::uint32_t reason) {
            auto* s = static_cast<FrameState*>(data);
            s->Failed = true;
            s->Reason = reason;
        },
};

// The capture's end without a picture, its cause on stderr.
ScreencopyCapture NoPicture(ScreencopyResult result, const std::string& cause) {
    shell::WriteStderrLine(Backend, "ext-image-copy-capture failed", cause);
    return {result, nullptr};
}

// The end of a capture whose batch of constraints cannot be believed;
// nothing when it can.
std::optional<ScreencopyCapture> Unbelievable(const Constraints& c) {
    if (!c.AnyShmFormat) return NoPicture(ScreencopyResult::NoUsableFormat, "the compositor offered no wl_shm format");
    if (!c.Readable)
        return NoPicture(ScreencopyResult::NoUsableFormat,
                         "no wl_shm format the program reads, the last offered " + ShmFormatName(c.Format));
    if (!c.HaveSize) return NoPicture(ScreencopyResult::Failed, "the compositor announced no buffer size");
    if (c.Width == 0 || c.Height == 0)
        return NoPicture(ScreencopyResult::Failed,
                         "the compositor announced a buffer of " + SizeText(c.Width, c.Height));
    // Rows of 4 bytes a pixel that no wl_shm pool can hold: not even the
    // row's length fits in the request.
    if (c.Width > std::uint32_t(INT32_MAX / 4) || c.Height > std::uint32_t(INT32_MAX))
        return NoPicture(ScreencopyResult::NoMemory,
                         "cannot make a buffer of " + SizeText(c.Width, c.Height) + ": " + ShmFailure{}.Text());
    return std::nullopt;
}

}  // namespace

bool OffersImageCopyCapture(const Globals& globals) {
    return globals.ImageCopyManager != nullptr && globals.OutputSourceManager != nullptr;
}

ScreencopyCapture CaptureWithImageCopy(const Connection& connection, const Output& output, std::int32_t width,
                                       std::int32_t height, const ScreencopyWait& wait) {
    const Globals& g = connection.Global();
    if (!OffersImageCopyCapture(g)) return NoPicture(ScreencopyResult::Failed, "the compositor does not offer it");
    if (g.Shm == nullptr) return NoPicture(ScreencopyResult::NoUsableFormat, "the compositor offers no wl_shm");
    // The capture's own queue, so that waiting for the frame dispatches
    // nothing else; its objects go before it, the frame first.
    const OwnedProxy<wl_event_queue> queue(wl_display_create_queue(connection.Display()));
    if (!queue) return NoPicture(ScreencopyResult::NoMemory, "no memory for an event queue");
    const OwnedWrapper<ext_output_image_capture_source_manager_v1> sources =
        WrapOnQueue(g.OutputSourceManager.get(), queue.get());
    const OwnedWrapper<ext_image_copy_capture_manager_v1> manager = WrapOnQueue(g.ImageCopyManager.get(), queue.get());
    if (!sources || !manager) return NoPicture(ScreencopyResult::NoMemory, "no memory for a proxy wrapper");
    const OwnedProxy<ext_image_capture_source_v1> source(
        ext_output_image_capture_source_manager_v1_create_source(sources.get(), output.Handle.get()));
    SessionState session;
    // No cursor painted in: the picture is of what lies under it.
    const OwnedProxy<ext_image_copy_capture_session_v1> capture(
        ext_image_copy_capture_manager_v1_create_session(manager.get(), source.get(), 0));
    ext_image_copy_capture_session_v1_add_listener(capture.get(), &SessionListener, &session);

    // The one wait of this capture, for the compositor's next word.
    const auto waitFor = [&](const std::function<bool()>& done) {
        return connection.DispatchUntil(queue.get(), wait.Deadline, wait.CloseSignals, done);
    };
    const auto unanswered = [](linux_desktop::Waited waited) {
        if (waited == linux_desktop::Waited::Close) return ScreencopyCapture{ScreencopyResult::CloseRequested, nullptr};
        return NoPicture(ScreencopyResult::TimedOut, "the compositor did not answer in time");
    };
    const auto stopped = [] {
        return NoPicture(ScreencopyResult::Failed, "the compositor stopped the capture session");
    };

    std::shared_ptr<ShmBuffer> buffer;
    Constraints taken;
    FrameState frame;
    unsigned seenBatches = 0;
    for (int attempt = 0;; ++attempt) {
        if (attempt == FrameAttempts)
            return NoPicture(ScreencopyResult::Failed, "the compositor refused every buffer made to its constraints");
        // The first batch of constraints; after a refused buffer, the next.
        const linux_desktop::Waited announced =
            waitFor([&] { return session.Stopped || session.Batches > seenBatches; });
        if (announced != linux_desktop::Waited::Ready) return unanswered(announced);
        if (session.Stopped) return stopped();
        seenBatches = session.Batches;
        taken = session.Announced;
        if (std::optional<ScreencopyCapture> refused = Unbelievable(taken)) return *refused;
        const auto w = std::int32_t(taken.Width);
        const auto h = std::int32_t(taken.Height);
        ShmFailure failure;
        buffer = ShmBuffer::Create(g.Shm.get(), w, h, w * 4, taken.Format, &failure);
        if (!buffer)
            return NoPicture(ScreencopyResult::NoMemory,
                             "cannot make a buffer of " + SizeText(w, h) + ": " + failure.Text());
        frame = {};
        const OwnedProxy<ext_image_copy_capture_frame_v1> copy(
            ext_image_copy_capture_session_v1_create_frame(capture.get()));
        ext_image_copy_capture_frame_v1_add_listener(copy.get(), &FrameListener, &frame);
        ext_image_copy_capture_frame_v1_attach_buffer(copy.get(), buffer->Handle());
        ext_image_copy_capture_frame_v1_damage_buffer(copy.get(), 0, 0, w, h);
        ext_image_copy_capture_frame_v1_capture(copy.get());
        const linux_desktop::Waited copied = waitFor([&] { return frame.Ready || frame.Failed || session.Stopped; });
        if (copied != linux_desktop::Waited::Ready) return unanswered(copied);
        if (frame.Ready) break;
        if (session.Stopped || frame.Reason == EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_STOPPED) return stopped();
        if (frame.Reason != EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS)
            return NoPicture(ScreencopyResult::Failed, "the compositor could not copy the output");
    }
    buffer->DestroyHandle();
    // The compositor says how it turned the buffer's contents; one that
    // does not is taken to copy the output as it scans it out.
    const std::int32_t transform = frame.HaveTransform ? frame.Transform : output.Transform;
    std::shared_ptr<board::Raster> picture =
        PictureOfFrame(std::move(buffer), taken.Format, false, transform, width, height);
    if (!picture) return NoPicture(ScreencopyResult::NoMemory, "no memory for a picture of " + SizeText(width, height));
    return {ScreencopyResult::Captured, std::move(picture)};
}

}  // namespace wayland
