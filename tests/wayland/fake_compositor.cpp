/*
 * Runs a Wayland server in a thread of its own, while the test holds the client's end of a socket
 * pair. The constructor builds the display, its globals and one client before the thread starts;
 * from then until the destructor has joined it, that thread alone drives the display. Add and
 * Remove put numbers on a locked queue and wake the event loop through an eventfd; its callback
 * runs them and reports back, so both calls block until served.
 */
#include "wayland/fake_compositor.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-server.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "wlr-screencopy-unstable-v1-server-protocol.h"
#ifdef JUMBREL_IMAGE_COPY_CAPTURE
#include "wayland/fake_image_copy.h"
#endif

namespace wayland_test {

namespace {

// An output as a global's data: what a bind announces.
struct Bound {
    // A copy, so that a bind reads it without the lock, whatever Add does to Outputs meanwhile.
    FakeOutput Output;
    std::atomic<int>* Released;
};

}  // namespace

// The server's side, touched by its own thread only once it runs; commands
// reach it as a queue behind an eventfd.
struct FakeCompositor::Server {
    wl_display* Display = nullptr;
    wl_event_source* Commands = nullptr;  // removed before the display goes: it does not free it
    std::vector<FakeOutput> Outputs;
    std::vector<wl_global*> Globals;
    std::mutex Lock;
    std::condition_variable Done;
    std::vector<std::uint64_t> Queue;  // (index << 1) | 1 to add, index << 1 to remove
    // Commands queued and commands run since the start; Post waits for Served to reach the number
    // it drew from Posted.
    std::uint64_t Posted = 0, Served = 0;
    std::atomic<int>* Released = nullptr;
    // Kept to the end, as a client may hold a wl_output past its global's removal; each is on the
    // heap, so growth does not move it.
    std::vector<std::unique_ptr<Bound>> Bounds;
    std::optional<FakeScreencopy> Screencopy;
#ifdef JUMBREL_IMAGE_COPY_CAPTURE
    std::unique_ptr<ImageCopyServer> ImageCopy;  // goes after the display
#endif
};

namespace {

void BindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    auto* bound = static_cast<Bound*>(data);
    wl_resource* resource = wl_resource_create(client, &wl_output_interface, int(version), id);
    static const struct wl_output_interface implementation = {
        .release =
            [](wl_client*, wl_resource* resource) {
                // Only an explicit release counts: no destructor is set, so outputs that vanish
                // with their client add nothing.
                static_cast<Bound*>(wl_resource_get_user_data(resource))->Released->fetch_add(1);
                wl_resource_destroy(resource);
            },
    };
    wl_resource_set_implementation(resource, &implementation, bound, nullptr);
    const FakeOutput& o = bound->Output;
    wl_output_send_geometry(resource, o.X, o.Y, 300, 200, WL_OUTPUT_SUBPIXEL_UNKNOWN, "Test", "Output",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT, o.Width, o.Height, 60000);
    if (version >= WL_OUTPUT_SCALE_SINCE_VERSION) wl_output_send_scale(resource, o.Scale);
    if (version >= WL_OUTPUT_DONE_SINCE_VERSION) wl_output_send_done(resource);
}

// A frame's copy, as the script says: the buffer filled and `ready`, or `failed`.
void CopyFrame(wl_resource* frame, wl_resource* buffer) {
    const auto& script = *static_cast<const FakeScreencopy*>(wl_resource_get_user_data(frame));
    if (script.NeverAnswerCopy) return;
    if (script.FailCopy) {
        zwlr_screencopy_frame_v1_send_failed(frame);
        return;
    }
    // A buffer that is not wl_shm's gives null here: nothing is filled, yet `ready` still follows.
    if (wl_shm_buffer* shm = wl_shm_buffer_get(buffer)) {
        wl_shm_buffer_begin_access(shm);
        auto* bytes = static_cast<std::uint8_t*>(wl_shm_buffer_get_data(shm));
        const std::int32_t stride = wl_shm_buffer_get_stride(shm);
        // Pixels are 4 bytes wide: with a stride of 16, pixel (2, 1) starts at byte 1 * 16 + 2 * 4
        // = 24.
        for (std::int32_t y = 0; y < wl_shm_buffer_get_height(shm); ++y)
            for (std::int32_t x = 0; x < wl_shm_buffer_get_width(shm); ++x)
                std::memcpy(bytes + std::ptrdiff_t(y) * stride + x * 4, &script.Word, 4);
        wl_shm_buffer_end_access(shm);
    }
    if (wl_resource_get_version(frame) >= ZWLR_SCREENCOPY_FRAME_V1_FLAGS_SINCE_VERSION)
        zwlr_screencopy_frame_v1_send_flags(frame, 0);
    zwlr_screencopy_frame_v1_send_ready(frame, 0, 0, 0);
}

const struct zwlr_screencopy_frame_v1_interface FrameImplementation = {
    .copy = [](wl_client*, wl_resource* frame, wl_resource* buffer) { CopyFrame(frame, buffer); },
    .destroy = [](wl_client*, wl_resource* frame) { wl_resource_destroy(frame); },
    .copy_with_damage = [](wl_client*, wl_resource* frame, wl_resource* buffer) { CopyFrame(frame, buffer); },
};

// Ignores the output and the cursor flag. The frame is made even when nothing will be said, since
// the client has already named its id; it carries the script on to CopyFrame.
void CaptureOutput(wl_client* client, wl_resource* manager, std::uint32_t id, std::int32_t, wl_resource*) {
    auto* script = static_cast<FakeScreencopy*>(wl_resource_get_user_data(manager));
    wl_resource* frame =
        wl_resource_create(client, &zwlr_screencopy_frame_v1_interface, wl_resource_get_version(manager), id);
    wl_resource_set_implementation(frame, &FrameImplementation, script, nullptr);
    if (script->NeverAnswer) return;
    if (script->FailAtOnce) {
        zwlr_screencopy_frame_v1_send_failed(frame);
        return;
    }
    for (const FakeShmOffer& offer : script->Offers)
        zwlr_screencopy_frame_v1_send_buffer(frame, offer.Format, offer.Width, offer.Height, offer.Stride);
    // From version 3 a client waits for this to know that the list of buffers is complete.
    if (wl_resource_get_version(frame) >= ZWLR_SCREENCOPY_FRAME_V1_BUFFER_DONE_SINCE_VERSION)
        zwlr_screencopy_frame_v1_send_buffer_done(frame);
}

// A region capture drops its rectangle and offers the same buffers as a whole output.
const struct zwlr_screencopy_manager_v1_interface ManagerImplementation = {
    .capture_output = &CaptureOutput,
    .capture_output_region = [](wl_client* client, wl_resource* manager, std::uint32_t id, std::int32_t overlay,
                                wl_resource* output, std::int32_t, std::int32_t, std::int32_t,
                                std::int32_t) { CaptureOutput(client, manager, id, overlay, output); },
    .destroy = [](wl_client*, wl_resource* manager) { wl_resource_destroy(manager); },
};

void BindScreencopy(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* manager = wl_resource_create(client, &zwlr_screencopy_manager_v1_interface, int(version), id);
    wl_resource_set_implementation(manager, &ManagerImplementation, data, nullptr);
}

}  // namespace

FakeCompositor::FakeCompositor(std::optional<FakeScreencopy> screencopy, std::optional<FakeImageCopy> imageCopy)
    : server_(std::make_unique<Server>()) {
#ifndef JUMBREL_IMAGE_COPY_CAPTURE
    if (imageCopy) throw std::logic_error("this build has no ext-image-copy-capture");
#endif
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
    clientFd_ = fds[1];
    // One read takes the whole count and resets it, so several writes may wake the loop once;
    // non-blocking, so a read with nothing there cannot hang the server.
    commandFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    server_->Display = wl_display_create();
    server_->Released = &released_;
    server_->Screencopy = std::move(screencopy);
    if (server_->Screencopy || imageCopy) wl_display_init_shm(server_->Display);
    if (server_->Screencopy) {
        wl_global_create(server_->Display, &zwlr_screencopy_manager_v1_interface, int(server_->Screencopy->Version),
                         &*server_->Screencopy, &BindScreencopy);
    }
#ifdef JUMBREL_IMAGE_COPY_CAPTURE
    if (imageCopy) server_->ImageCopy = std::make_unique<ImageCopyServer>(server_->Display, *imageCopy);
#endif
    // The client owns fds[0] from here and closes it when destroyed.
    wl_client_create(server_->Display, fds[0]);
    wl_event_loop* loop = wl_display_get_event_loop(server_->Display);
    server_->Commands = wl_event_loop_add_fd(
        loop, commandFd_, WL_EVENT_READABLE,
        [](int fd, std::uint32_t, void* data) {
            auto* server = static_cast<Server*>(data);
            std::uint64_t count;
            if (read(fd, &count, sizeof count) != sizeof count) return 0;
            std::lock_guard lock(server->Lock);
            for (const std::uint64_t command : server->Queue) {
                const std::size_t index = command >> 1;
                if ((command & 1) != 0) {
                    server->Bounds.push_back(std::make_unique<Bound>(Bound{server->Outputs[index], server->Released}));
                    server->Globals.resize(index + 1, nullptr);
                    server->Globals[index] = wl_global_create(server->Display, &wl_output_interface, 3,
                                                              server->Bounds.back().get(), &BindOutput);
                } else if (index < server->Globals.size() && server->Globals[index] != nullptr) {
                    // Clients are told that the global is gone, but a wl_output they bound stays
                    // until they release it. Removing an output twice does not get here, yet
                    // counts as served.
                    wl_global_destroy(server->Globals[index]);
                    server->Globals[index] = nullptr;
                }
            }
            server->Served += server->Queue.size();
            server->Queue.clear();
            server->Done.notify_all();
            return 0;
        },
        server_.get());
    thread_ = std::thread([this] {
        wl_event_loop* loop = wl_display_get_event_loop(server_->Display);
        // Woken at least every 20 ms to see whether the test is over.
        while (!stop_) {
            wl_event_loop_dispatch(loop, 20);
            // Events wait in a buffer until flushed. Post may return before this runs, but the
            // answer to a later roundtrip queues behind the global's event, so the client still
            // sees them in order.
            wl_display_flush_clients(server_->Display);
        }
    });
}

// Joins the thread first, so that one thread alone uses the display again. Clients go before the
// display, and server_, being a member, goes after both, so user data is still there while
// resources are destroyed.
FakeCompositor::~FakeCompositor() {
    stop_ = true;
    thread_.join();
    wl_event_source_remove(server_->Commands);
    wl_display_destroy_clients(server_->Display);
    wl_display_destroy(server_->Display);
    close(commandFd_);
    if (clientFd_ >= 0) close(clientFd_);
}

// Passes ownership: the destructor closes the descriptor only if it was never taken. A second call
// returns -1.
int FakeCompositor::TakeClientFd() {
    const int fd = clientFd_;
    clientFd_ = -1;
    return fd;
}

// Queues a command and waits until it has run. The callback needs the same lock, so it proceeds
// only once the wait lets go of it. With >=, a batch that takes Served from 2 to 4 also frees the
// caller numbered 3. Called from the server's thread, this would wait forever.
void FakeCompositor::Post(std::uint64_t command) {
    std::unique_lock lock(server_->Lock);
    server_->Queue.push_back(command);
    const std::uint64_t posted = ++server_->Posted;
    const std::uint64_t one = 1;
    if (write(commandFd_, &one, sizeof one) != sizeof one) throw std::runtime_error("eventfd");
    server_->Done.wait(lock, [&] { return server_->Served >= posted; });
}

void FakeCompositor::Add(const FakeOutput& output) {
    std::size_t index;
    {
        // Let go before Post, which locks the same mutex.
        std::lock_guard lock(server_->Lock);
        index = server_->Outputs.size();
        server_->Outputs.push_back(output);
    }
    // Output 2 is added by (2 << 1) | 1 = 5 and removed by 2 << 1 = 4.
    Post((std::uint64_t(index) << 1) | 1);
}

void FakeCompositor::Remove(int index) { Post(std::uint64_t(index) << 1); }

}  // namespace wayland_test
