/*
 * Runs a Wayland server on one end of a socket pair, in its own thread, and keeps the other end
 * for the client. A request to add or remove an output becomes a number in a locked queue, and a
 * write to the eventfd wakes the event loop, whose callback creates or destroys the global. The
 * requester sleeps until the served count reaches its command. While the thread runs, libwayland's
 * objects are touched by it alone; the constructor uses them before it starts, the destructor
 * after joining it.
 */
#include "wayland/fake_outputs.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-server.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace wayland_test {

namespace {

// An output as a global's data: what a bind announces.
struct Bound {
    FakeOutput Output;
    std::atomic<int>* Released;
};

}  // namespace

// The server's side, touched by its own thread only once it runs; commands
// reach it as a queue behind an eventfd.
struct FakeOutputs::Server {
    wl_display* Display = nullptr;
    std::vector<FakeOutput> Outputs;
    std::vector<wl_global*> Globals;
    std::mutex Lock;
    std::condition_variable Done;
    std::vector<std::uint64_t> Queue;  // (index << 1) | 1 to add, index << 1 to remove
    // Running totals, guarded by Lock: a command is done once Served reaches the value Posted had
    // when it was queued.
    std::uint64_t Posted = 0, Served = 0;
    std::atomic<int>* Released = nullptr;
    // Keeps each Bound at a fixed address after its global is gone, because a client's resource
    // still points to it until released.
    std::vector<std::unique_ptr<Bound>> Bounds;
};

namespace {

void BindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    auto* bound = static_cast<Bound*>(data);
    wl_resource* resource = wl_resource_create(client, &wl_output_interface, int(version), id);
    static const struct wl_output_interface implementation = {
        .release =
            [](wl_client*, wl_resource* resource) {
                // Counts the client's explicit release request only; a resource destroyed by the
                // disconnect at teardown does not pass here.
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

}  // namespace

FakeOutputs::FakeOutputs() : server_(std::make_unique<Server>()) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
    clientFd_ = fds[1];
    commandFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    server_->Display = wl_display_create();
    server_->Released = &released_;
    wl_client_create(server_->Display, fds[0]);
    wl_event_loop* loop = wl_display_get_event_loop(server_->Display);
    wl_event_loop_add_fd(
        loop, commandFd_, WL_EVENT_READABLE,
        [](int fd, std::uint32_t, void* data) {
            auto* server = static_cast<Server*>(data);
            std::uint64_t count;
            // The read resets the eventfd's counter, which may stand for several writes, so the
            // whole queue is worked off below.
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
            // Post may return before this flush; the client's next roundtrip still sees the
            // change, as its events were queued ahead of the reply.
            wl_display_flush_clients(server_->Display);
        }
    });
}

FakeOutputs::~FakeOutputs() {
    // The thread must have ended before the display is destroyed, since its loop uses the display
    // until it sees the flag.
    stop_ = true;
    thread_.join();
    wl_display_destroy_clients(server_->Display);
    wl_display_destroy(server_->Display);
    close(commandFd_);
    if (clientFd_ >= 0) close(clientFd_);
}

int FakeOutputs::TakeClientFd() {
    const int fd = clientFd_;
    clientFd_ = -1;
    return fd;
}

void FakeOutputs::Post(std::uint64_t command) {
    std::unique_lock lock(server_->Lock);
    server_->Queue.push_back(command);
    // The lock is held from the push until the wait releases it, so the server cannot miss the
    // command or notify too early.
    const std::uint64_t posted = ++server_->Posted;
    const std::uint64_t one = 1;
    if (write(commandFd_, &one, sizeof one) != sizeof one) throw std::runtime_error("eventfd");
    server_->Done.wait(lock, [&] { return server_->Served >= posted; });
}

void FakeOutputs::Add(const FakeOutput& output) {
    std::size_t index;
    {
        // Released before Post, which locks the same non-recursive mutex.
        std::lock_guard lock(server_->Lock);
        index = server_->Outputs.size();
        server_->Outputs.push_back(output);
    }
    // Output 2 is sent as 5 to add it and as 4 to remove it; the server gets the index back by
    // shifting right once.
    Post((std::uint64_t(index) << 1) | 1);
}

void FakeOutputs::Remove(int index) { Post(std::uint64_t(index) << 1); }

}  // namespace wayland_test
