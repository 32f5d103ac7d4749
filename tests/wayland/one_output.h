// The tests' compositor with one output, offering what the capture scripts
// say, and the program's connection to it; and what a capture of it comes
// to when the compositor never answers.
#pragma once

#include <gtest/gtest.h>
#include <wayland-client.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shell/linux/close_signals.h"
#include "shell/wayland/connection.h"
#include "shell/wayland/screencopy.h"
#include "wayland/fake_compositor.h"

namespace wayland_test {

// `output` is null if it did not come.
struct OneOutput {
    OneOutput(std::int32_t width, std::int32_t height, std::optional<FakeScreencopy> screencopy,
              std::optional<FakeImageCopy> imageCopy = std::nullopt)
        : server(std::move(screencopy), std::move(imageCopy)) {
        server.Add({0, 0, width, height, 1});
        if (wl_display* display = wl_display_connect_to_fd(server.TakeClientFd())) {
            connection = std::make_unique<wayland::Connection>(display, "test");
            output = connection->PrimaryOutput();
        }
    }
    FakeCompositor server;
    std::unique_ptr<wayland::Connection> connection;
    const wayland::Output* output = nullptr;
};

// A capture protocol's way to the picture: CaptureWithScreencopy's arguments.
using CaptureThrough = wayland::ScreencopyCapture (*)(const wayland::Connection&, const wayland::Output&, std::int32_t,
                                                      std::int32_t, const wayland::ScreencopyWait&);

// A compositor that never answers: the capture fails at its deadline with
// `timedOutLine` on stderr, and ends at once for a close signal with no
// word, so that the program never hangs in the wait. `signals` were blocked
// before the compositor's thread started, so that the thread inherits the
// mask and the signal waits for the descriptor.
inline void ExpectDeadlineThenClose(const OneOutput& compositor, linux_desktop::CloseSignals& signals,
                                    CaptureThrough capture, const std::string& timedOutLine) {
    constexpr auto shortDeadline = std::chrono::milliseconds(200);
    ASSERT_GE(signals.Fd(), 0);
    ASSERT_NE(compositor.output, nullptr);
    const wayland::Connection& connection = *compositor.connection;
    const wayland::Output& output = *compositor.output;
    const std::int32_t width = output.Width(), height = output.Height();

    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    const wayland::ScreencopyCapture late =
        capture(connection, output, width, height, {start + shortDeadline, &signals});
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), timedOutLine);
    EXPECT_EQ(late.Result, wayland::ScreencopyResult::TimedOut);
    EXPECT_EQ(late.Pixels, nullptr);
    EXPECT_GE(waited, shortDeadline);

    ASSERT_EQ(raise(SIGTERM), 0);
    testing::internal::CaptureStderr();
    const wayland::ScreencopyCapture closed = capture(
        connection, output, width, height, {std::chrono::steady_clock::now() + std::chrono::hours(1), &signals});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(closed.Result, wayland::ScreencopyResult::CloseRequested);
    EXPECT_EQ(closed.Pixels, nullptr);
}

}  // namespace wayland_test
