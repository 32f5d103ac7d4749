// A compositor of the tests' own, on a socket pair in a thread of its own:
// outputs that come and go on request, counting the outputs that the client
// released, and, given a screencopy script, wl_shm and
// zwlr_screencopy_manager_v1, every capture going as the script says (a
// frame copied or failed, or never answered). Given an image copy script,
// where the build has ext-image-copy-capture, wl_shm and that protocol's
// two managers likewise.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace wayland_test {

struct FakeOutput {
    std::int32_t X = 0, Y = 0;
    std::int32_t Width = 0, Height = 0;  // the current mode
    std::int32_t Scale = 1;
};

// A buffer the compositor offers for a frame.
struct FakeShmOffer {
    std::uint32_t Format = 0;  // a wl_shm format
    std::uint32_t Width = 0, Height = 0, Stride = 0;
};

struct FakeScreencopy {
    std::uint32_t Version = 3;
    bool FailAtOnce = false;   // `failed` instead of any buffer
    bool NeverAnswer = false;  // not a word for a frame
    std::vector<FakeShmOffer> Offers;
    bool FailCopy = false;         // `failed` for the copy
    bool NeverAnswerCopy = false;  // neither `ready` nor `failed` for the copy
    std::uint32_t Word = 0;        // what a copy fills every 32-bit word of the buffer with
};

// How the frame of an ext-image-copy-capture session ends.
enum class FakeFrameEnd {
    Ready,        // copied, then `ready`
    Failed,       // `failed` for an unknown cause
    Stopped,      // the session `stopped`, then the frame `failed` for it
    NeverAnswer,  // neither `ready` nor `failed`
};

struct FakeImageCopy {
    bool StopAtOnce = false;   // the session `stopped` instead of any constraints
    bool NeverAnswer = false;  // not a word for a session
    std::vector<std::uint32_t> ShmFormats;
    bool SendSize = true;  // buffer_size among the constraints
    std::uint32_t Width = 0, Height = 0;
    // The first captures refused for their buffer: the constraints announced
    // again, of the size below, before `failed` with that cause, or a while
    // after it.
    int Refusals = 0;
    bool AnnounceAfterRefusal = false;
    std::uint32_t NewWidth = 0, NewHeight = 0;
    FakeFrameEnd End = FakeFrameEnd::Ready;
    bool SendTransform = true;
    std::int32_t Transform = 0;  // the frame's wl_output_transform
    // A copy fills the buffer's pixel (x, y) with the word Word + (y << 8) + x.
    std::uint32_t Word = 0;
};

class FakeCompositor {
public:
    explicit FakeCompositor(std::optional<FakeScreencopy> screencopy = std::nullopt,
                            std::optional<FakeImageCopy> imageCopy = std::nullopt);
    ~FakeCompositor();
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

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
