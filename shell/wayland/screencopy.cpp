/*
 * Captures one output in two waits on a private Wayland event queue: first for the compositor's
 * buffer offer, then, once a buffer of exactly that geometry has been handed over, for the copy to
 * end. The listener callbacks only record events in a FrameState on the capture's stack, and the
 * waits poll it as events are dispatched. PictureOfFrame then turns the filled buffer into the
 * picture, either by keeping its memory or through ConvertCapturedPixels. Failures go through
 * NoPicture, which writes the cause to stderr, while a close request ends the capture silently.
 */
#include "shell/wayland/screencopy.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "shell/errors.h"
#include "shell/stderr_line.h"
#include "shell/wayland/frame_orientation.h"
#include "shell/wayland/shm_buffer.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace wayland {

namespace {

// The words of these formats are 0xAARRGGBB or 0xAABBGGRR in memory order
// of a little-endian machine, as wl_shm defines them.
bool IsRgbWord(std::uint32_t format) { return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888; }
bool IsBgrWord(std::uint32_t format) { return format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888; }

// Filled by FrameListener while CaptureWithScreencopy dispatches its queue. Format, Width, Height
// and Stride mean something only once HaveBuffer is set.
struct FrameState {
    bool HaveBuffer = false;
    std::uint32_t Format = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Stride = 0;
    bool BufferDone = false;
    bool YInvert = false;
    bool Ready = false;
    bool Failed = false;
};

// Static because libwayland keeps the pointer, not a copy. The events the capture has no use for
// still need a handler: libwayland aborts when an event arrives whose listener entry is null.
const zwlr_screencopy_frame_v1_listener FrameListener = {
    .buffer =
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width, std::uint32_t height,
           std::uint32_t stride) {
            auto* s = static_cast<FrameState*>(data);
            // The first wl_shm offer that the program reads wins.
            if (s->HaveBuffer && (IsRgbWord(s->Format) || IsBgrWord(s->Format))) return;
            // An unreadable offer is overwritten by the next one, so a readable format may come at
            // any place in the list; if none does, the last offer stays for the error line.
            s->HaveBuffer = true;
            s->Format = format;
            // A size above the signed range turns negative here, and the size check before the
            // buffer is made refuses it.
            s->Width = std::int32_t(width);
            s->Height = std::int32_t(height);
            s->Stride = std::int32_t(stride);
        },
    .flags =
        [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
            static_cast<FrameState*>(data)->YInvert = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
        },
    .ready = [](void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                std::uint32_t) { static_cast<FrameState*>(data)->Ready = true; },
    .failed = [](void* data, zwlr_screencopy_frame_v1*) { static_cast<FrameState*>(data)->Failed = true; },
    .damage = [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    .linux_dmabuf = [](void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {},
    .buffer_done = [](void* data, zwlr_screencopy_frame_v1*) { static_cast<FrameState*>(data)->BufferDone = true; },
};

// The capture's end without a picture, its cause on stderr.
ScreencopyCapture NoPicture(ScreencopyResult result, const std::string& cause) {
    shell::WriteStderrLine(Backend, "wlr-screencopy failed", cause);
    return {result, nullptr};
}

}  // namespace

bool IsReadableShmFormat(std::uint32_t format) { return IsRgbWord(format) || IsBgrWord(format); }

std::string ShmFormatName(std::uint32_t format) {
    // Two characters of prefix, eight hex digits and the terminating null.
    char hex[11];
    std::snprintf(hex, sizeof hex, "0x%08x", format);
    const std::string name = std::string("wl_shm format ") + hex;
    std::string letters;
    for (int i = 0; i < 4; ++i) {
        // The letters lie lowest byte first: 0x34324742 gives 0x42 'B', 0x47 'G', 0x32 '2', 0x34
        // '4'. One unprintable byte drops the letters altogether, as for wl_shm's small codes 0
        // and 1.
        const char c = char((format >> (8 * i)) & 0xFF);
        if (std::isprint(static_cast<unsigned char>(c)) == 0) return name;
        letters += c;
    }
    return name + " (" + letters + ")";
}

std::string SizeText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

bool ConvertCapturedPixels(const std::uint8_t* bytes, std::int32_t width, std::int32_t height, std::int32_t stride,
                           std::uint32_t format, bool yInvert, std::int32_t transform, board::Raster& picture) {
    const bool bgr = IsBgrWord(format);
    if (!bgr && !IsRgbWord(format)) return false;
    const SeenSize seen = SeenSizeOf(transform, width, height);
    const FrameWalk walk = WalkFrame(transform, yInvert, width, height, stride);
    // Only the overlap is written: a seen frame of 1366x768 in a picture of 1920x1080 fills 1366
    // columns of 768 rows and leaves the other pixels as they were; a larger frame is cut at the
    // right and bottom.
    const std::int32_t w = std::min(seen.Width, picture.Width());
    const std::int32_t h = std::min(seen.Height, picture.Height());
    for (std::int32_t y = 0; y < h; ++y) {
        // Origin and both steps are byte offsets in the frame, so turning, mirroring and
        // bottom-first rows are all settled by WalkFrame, and this loop just goes through the
        // picture left to right, top to bottom.
        const std::uint8_t* from = bytes + walk.Origin + std::ptrdiff_t(y) * walk.StepY;
        board::Pixel* to = picture.Row(y);
        for (std::int32_t x = 0; x < w; ++x, from += walk.StepX) {
            std::uint32_t word;
            // Copied rather than read through a cast pointer, which would assume alignment and
            // break the aliasing rules.
            std::memcpy(&word, from, 4);
            // Red and blue change places for the BGR formats, and the top byte is dropped for both
            // kinds: the BGR word 0xFF332211 becomes 0x112233.
            to[x] = bgr ? ((word & 0xFF) << 16) | (word & 0xFF00) | ((word >> 16) & 0xFF) : word & 0xFFFFFF;
        }
    }
    return true;
}

ScreencopyCapture CaptureWithScreencopy(const Connection& connection, const Output& output, std::int32_t width,
                                        std::int32_t height, const ScreencopyWait& wait) {
    const Globals& g = connection.Global();
    if (g.ScreencopyManager == nullptr) return NoPicture(ScreencopyResult::Failed, "the compositor does not offer it");
    if (g.Shm == nullptr) return NoPicture(ScreencopyResult::NoUsableFormat, "the compositor offers no wl_shm");
    // The capture's own queue, so that waiting for the frame dispatches
    // nothing else; its objects go before it, the frame first.
    const OwnedProxy<wl_event_queue> queue(wl_display_create_queue(connection.Display()));
    if (!queue) return NoPicture(ScreencopyResult::NoMemory, "no memory for an event queue");
    // A frame inherits the queue of the proxy that creates it. Made through this wrapper, it is on
    // the private queue from birth, so none of its events can land on another queue first.
    const OwnedWrapper<zwlr_screencopy_manager_v1> manager = WrapOnQueue(g.ScreencopyManager.get(), queue.get());
    if (!manager) return NoPicture(ScreencopyResult::NoMemory, "no memory for a proxy wrapper");
    // Declared before the frame, so that it outlives the proxy whose listener points at it.
    FrameState state;
    // The 0 asks for the output without the cursor drawn over it.
    const OwnedProxy<zwlr_screencopy_frame_v1> frame(
        zwlr_screencopy_manager_v1_capture_output(manager.get(), 0, output.Handle.get()));
    zwlr_screencopy_frame_v1_add_listener(frame.get(), &FrameListener, &state);

    using linux_desktop::Waited;
    // Both waits share one absolute deadline: time spent on the offer is no longer there for the
    // copy.
    const auto until = [&](const std::function<bool()>& done) {
        return connection.DispatchUntil(queue.get(), wait.Deadline, wait.CloseSignals, done);
    };
    const auto unanswered = [](Waited waited) {
        if (waited == Waited::Close) return ScreencopyCapture{ScreencopyResult::CloseRequested, nullptr};
        return NoPicture(ScreencopyResult::TimedOut, "the compositor did not answer in time");
    };
    // Version 3 lists every kind of buffer it can fill, then says it is done;
    // before that the one wl_shm offer is all there is.
    const bool listsBuffers = g.ScreencopyVersion >= 3;
    // Failed ends the wait too, or a refused capture would sit here until the deadline.
    const Waited offered = until([&] { return state.Failed || (listsBuffers ? state.BufferDone : state.HaveBuffer); });
    if (offered != Waited::Ready) return unanswered(offered);
    if (state.Failed) return NoPicture(ScreencopyResult::Failed, "the compositor could not copy the output");
    // Reached when the list ended with no wl_shm entry, for instance with dmabuf offers alone.
    if (!state.HaveBuffer)
        return NoPicture(ScreencopyResult::NoUsableFormat, "the compositor offered no wl_shm buffer");
    // A format the program cannot read is not worth the copy.
    if (!IsRgbWord(state.Format) && !IsBgrWord(state.Format))
        return NoPicture(
            ScreencopyResult::NoUsableFormat,
            "no wl_shm buffer in a format the program reads, the last offered " + ShmFormatName(state.Format));
    // Dividing the stride avoids the overflow that multiplying the width could cause. A width of
    // 1366 needs 5464 bytes a row; 5463 / 4 is 1365 and is refused. A negative stride fails the
    // same test.
    if (state.Width <= 0 || state.Height <= 0 || state.Stride / 4 < state.Width)
        return NoPicture(ScreencopyResult::Failed, "the compositor offered a buffer of " +
                                                       SizeText(state.Width, state.Height) + " with rows of " +
                                                       std::to_string(state.Stride) + " bytes");
    ShmFailure failure;
    // The protocol demands a buffer with the very format, size and stride offered, so the
    // picture's size plays no part until the copy is done.
    std::shared_ptr<ShmBuffer> buffer =
        ShmBuffer::Create(g.Shm.get(), state.Width, state.Height, state.Stride, state.Format, &failure);
    if (!buffer)
        return NoPicture(ScreencopyResult::NoMemory,
                         "cannot make a buffer of " + SizeText(state.Width, state.Height) + ": " + failure.Text());
    zwlr_screencopy_frame_v1_copy(frame.get(), buffer->Handle());
    const Waited copied = until([&] { return state.Ready || state.Failed; });
    if (copied != Waited::Ready) return unanswered(copied);
    if (!state.Ready) return NoPicture(ScreencopyResult::Failed, "the compositor could not copy the output");
    // After the ready event the compositor needs the buffer no more. Only its memory matters from
    // here on, and PictureOfFrame may keep that for as long as the picture lives.
    buffer->DestroyHandle();
    std::shared_ptr<board::Raster> picture =
        PictureOfFrame(std::move(buffer), state.Format, state.YInvert, output.Transform, width, height);
    if (!picture) return NoPicture(ScreencopyResult::NoMemory, "no memory for a picture of " + SizeText(width, height));
    return {ScreencopyResult::Captured, std::move(picture)};
}

std::shared_ptr<board::Raster> PictureOfFrame(std::shared_ptr<ShmBuffer> buffer, std::uint32_t format, bool yInvert,
                                              std::int32_t transform, std::int32_t width, std::int32_t height) {
    // Upright 0x??RRGGBB words of the picture's size, of a frame neither
    // turned nor mirrored, are the picture as they are: the program keeps
    // the capture's own memory.
    if (IsRgbWord(format) && !yInvert && transform == WL_OUTPUT_TRANSFORM_NORMAL && buffer->Width() == width &&
        buffer->Height() == height && buffer->Stride() % 4 == 0) {
        board::Raster& words = buffer->Pixels();
        // The alpha byte is cleared in place, so 0xFF112233 becomes 0x00112233, the form
        // ConvertCapturedPixels gives.
        if (format == WL_SHM_FORMAT_ARGB8888)
            for (std::int32_t y = 0; y < height; ++y) {
                board::Pixel* row = words.Row(y);
                for (std::int32_t x = 0; x < width; ++x) row[x] &= 0xFFFFFF;
            }
        board::Raster* raw = &words;
        // Points at the raster but shares ownership of the buffer, so the mapped pixels last until
        // the picture's last holder lets go.
        return std::shared_ptr<board::Raster>(buffer, raw);
    }
    std::shared_ptr<board::Raster> picture;
    try {
        // White first, since the conversion leaves pixels beyond the frame untouched.
        picture = std::make_shared<board::Raster>(width, height, board::clWhite);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The caller checked the format before the copy.
    ConvertCapturedPixels(buffer->Bytes(), buffer->Width(), buffer->Height(), buffer->Stride(), format, yInvert,
                          transform, *picture);
    return picture;
}

}  // namespace wayland
