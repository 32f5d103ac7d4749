// A compositor of the tests' own that offers nothing but outputs, on a
// socket pair in a thread of its own: outputs come and go on request, and
// it counts the outputs that the client released.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

namespace wayland_test {

struct FakeOutput {
    std::int32_t X = 0, Y = 0;
    std::int32_t Width = 0, Height = 0;  // the current mode
    std::int32_t Scale = 1;
};

class FakeOutputs {
public:
    FakeOutputs();
    ~FakeOutputs();
    FakeOutputs(const FakeOutputs&) = delete;
    FakeOutputs& operator=(const FakeOutputs&) = delete;

    // The client's end of the connection, for wl_display_connect_to_fd;
    // taken once.
    int TakeClientFd();

    // Announces an output; `index` counts from 0 in the order they were
    // added. Returns once the server has done it, so that the client's next
    // roundtrip sees it.
    void Add(const FakeOutput& output);
    // Withdraws the global of output `index`, likewise.
    void Remove(int index);
    // How many outputs the client released (wl_output.release).
    int Released() const { return released_; }

private:
    struct Server;
    void Post(std::uint64_t command);

    std::unique_ptr<Server> server_;
    int clientFd_ = -1;
    int commandFd_ = -1;
    std::atomic<int> released_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace wayland_test
