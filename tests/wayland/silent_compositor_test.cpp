// A compositor that takes the connection and never answers: the
// connection's first round trips end at their deadline, naming the display,
// or at a close signal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>

#include "shell/errors.h"
#include "shell/wayland/connection.h"

namespace {

using namespace std::chrono_literals;

// The program's end of a socket whose other end reads nothing and says nothing.
struct SilentCompositor {
    SilentCompositor() {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        display = wl_display_connect_to_fd(ends[0]);
        EXPECT_NE(display, nullptr);
    }
    ~SilentCompositor() { close(ends[1]); }
    int ends[2] = {-1, -1};
    wl_display* display = nullptr;  // the Connection's once it is made
};

TEST(SilentCompositor, TheFirstRoundTripsEndAtTheDeadline) {
    SilentCompositor silent;
    ASSERT_NE(silent.display, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + 50ms;
    try {
        wayland::Connection connection(silent.display, "wayland-silent", {deadline, nullptr});
        ADD_FAILURE() << "the connection was made without an answer";
    } catch (const shell::EDisplayLost& e) {
        EXPECT_STREQ(e.what(), "display \"wayland-silent\" did not answer");
    }
    EXPECT_GE(std::chrono::steady_clock::now(), deadline);
}

TEST(SilentCompositor, ACloseSignalEndsTheFirstRoundTrips) {
    SilentCompositor silent;
    ASSERT_NE(silent.display, nullptr);
    linux_desktop::CloseSignals signals("test");
    ASSERT_GE(signals.Fd(), 0);
    ASSERT_EQ(raise(SIGTERM), 0);
    const wayland::Connection connection(silent.display, "wayland-silent", {linux_desktop::NoDeadline, &signals});
    EXPECT_TRUE(connection.CloseRequested());
}

}  // namespace
