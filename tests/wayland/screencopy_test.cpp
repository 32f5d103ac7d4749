// The capture through wlr-screencopy against a compositor of the tests' own
// whose frames go as each case says: what the capture makes of them, and
// the one line on stderr that names the cause when there is no picture.
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>

#include "shell/linux/close_signals.h"
#include "shell/wayland/connection.h"
#include "shell/wayland/screencopy.h"
#include "tests/named_case.h"
#include "wayland/fake_compositor.h"

namespace {

using wayland::ScreencopyResult;
using wayland_test::FakeScreencopy;
using wayland_test::FakeShmOffer;

using test_support::PrintTo;

constexpr std::int32_t Width = 4;
constexpr std::int32_t Height = 3;
constexpr board::Pixel Word = 0x123456;
// DRM's fourcc of NV12, a format no screen picture is read from.
constexpr std::uint32_t Nv12 = 0x3231564E;

const FakeShmOffer Xrgb{WL_SHM_FORMAT_XRGB8888, Width, Height, Width * 4};

struct Case {
    const char* name;
    FakeScreencopy script;
    ScreencopyResult result;
    const char* stderrLine;  // empty: nothing on stderr
};

// The tests' compositor with one output of Width x Height, and the
// program's connection to it; `output` is null if it did not come.
struct OneOutput {
    explicit OneOutput(const FakeScreencopy& script) : server(script) {
        server.Add({0, 0, Width, Height, 1});
        if (wl_display* display = wl_display_connect_to_fd(server.TakeClientFd())) {
            connection = std::make_unique<wayland::Connection>(display, "test");
            output = connection->PrimaryOutput();
        }
    }
    wayland_test::FakeCompositor server;
    std::unique_ptr<wayland::Connection> connection;
    const wayland::Output* output = nullptr;
};

class Screencopy : public testing::TestWithParam<Case> {};

TEST_P(Screencopy, NamesTheCauseOfAMissingPicture) {
    const Case& c = GetParam();
    FakeScreencopy script = c.script;
    script.Word = Word;
    OneOutput compositor(script);
    ASSERT_NE(compositor.output, nullptr);

    testing::internal::CaptureStderr();
    const wayland::ScreencopyCapture capture =
        wayland::CaptureWithScreencopy(*compositor.connection, *compositor.output, Width, Height);
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(capture.Result, c.result);
    EXPECT_EQ(err, c.stderrLine);
    if (c.result != ScreencopyResult::Captured) {
        EXPECT_EQ(capture.Pixels, nullptr);
        return;
    }
    ASSERT_NE(capture.Pixels, nullptr);
    ASSERT_EQ(capture.Pixels->Width(), Width);
    ASSERT_EQ(capture.Pixels->Height(), Height);
    for (std::int32_t y = 0; y < Height; ++y)
        for (std::int32_t x = 0; x < Width; ++x) EXPECT_EQ(capture.Pixels->At(x, y), Word) << x << "," << y;
}

FakeScreencopy Offering(std::vector<FakeShmOffer> offers, std::uint32_t version = 3) {
    FakeScreencopy script;
    script.Version = version;
    script.Offers = std::move(offers);
    return script;
}

FakeScreencopy FailingAtOnce() {
    FakeScreencopy script;
    script.FailAtOnce = true;
    return script;
}

FakeScreencopy FailingTheCopy() {
    FakeScreencopy script = Offering({Xrgb});
    script.FailCopy = true;
    return script;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Screencopy,
    testing::Values(
        Case{"Copied", Offering({Xrgb}), ScreencopyResult::Captured, ""},
        Case{"CopiedAtVersion1", Offering({Xrgb}, 1), ScreencopyResult::Captured, ""},
        // An unreadable offer first: the readable one after it is taken.
        Case{"ReadableOfferAfterAnother", Offering({{Nv12, Width, Height, Width}, Xrgb}), ScreencopyResult::Captured,
             ""},
        Case{"FailedAtOnce", FailingAtOnce(), ScreencopyResult::Failed,
             "Wayland: wlr-screencopy failed: the compositor could not copy the output\n"},
        Case{"FailedTheCopy", FailingTheCopy(), ScreencopyResult::Failed,
             "Wayland: wlr-screencopy failed: the compositor could not copy the output\n"},
        Case{"NoShmBufferOffered", Offering({}), ScreencopyResult::NoUsableFormat,
             "Wayland: wlr-screencopy failed: the compositor offered no wl_shm buffer\n"},
        Case{"OnlyAFormatNotRead", Offering({{Nv12, Width, Height, Width}}), ScreencopyResult::NoUsableFormat,
             "Wayland: wlr-screencopy failed: no wl_shm buffer in a format the program reads, the last offered wl_shm "
             "format 0x3231564e (NV12)\n"},
        Case{"BufferOfNoSize", Offering({{WL_SHM_FORMAT_XRGB8888, 0, Height, 0}}), ScreencopyResult::Failed,
             "Wayland: wlr-screencopy failed: the compositor offered a buffer of 0x3 with rows of 0 bytes\n"},
        // More than any wl_shm pool holds: refused before any memory is asked for.
        Case{"BufferLargerThanAPool", Offering({{WL_SHM_FORMAT_XRGB8888, 30000, 30000, 120000}}),
             ScreencopyResult::NoMemory,
             "Wayland: wlr-screencopy failed: cannot make a buffer of 30000x30000: larger than a wl_shm pool can "
             "be\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A compositor that never answers, at the offer or at the copy: the capture
// ends at its deadline as failed, or at once for a close signal, and the
// program never hangs in the wait.
struct SilentCase {
    const char* name;
    FakeScreencopy script;
};

class SilentCompositor : public testing::TestWithParam<SilentCase> {};

constexpr auto ShortDeadline = std::chrono::milliseconds(200);

TEST_P(SilentCompositor, TheCaptureFailsAtTheDeadlineOrEndsAtACloseSignal) {
    // Blocked before the compositor's thread starts, so that the thread
    // inherits the mask and the signal waits for the descriptor.
    linux_desktop::CloseSignals signals("test");
    ASSERT_GE(signals.Fd(), 0);
    OneOutput compositor(GetParam().script);
    ASSERT_NE(compositor.output, nullptr);
    const wayland::Connection& connection = *compositor.connection;
    const wayland::Output* output = compositor.output;

    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    const wayland::ScreencopyCapture late =
        wayland::CaptureWithScreencopy(connection, *output, Width, Height, {start + ShortDeadline, &signals});
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Wayland: wlr-screencopy failed: the compositor did not answer in time\n");
    EXPECT_EQ(late.Result, ScreencopyResult::TimedOut);
    EXPECT_EQ(late.Pixels, nullptr);
    EXPECT_GE(waited, ShortDeadline);

    ASSERT_EQ(raise(SIGTERM), 0);
    testing::internal::CaptureStderr();
    const wayland::ScreencopyCapture closed = wayland::CaptureWithScreencopy(
        connection, *output, Width, Height, {std::chrono::steady_clock::now() + std::chrono::hours(1), &signals});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(closed.Result, ScreencopyResult::CloseRequested);
    EXPECT_EQ(closed.Pixels, nullptr);
}

FakeScreencopy NeverAnswering() {
    FakeScreencopy script;
    script.NeverAnswer = true;
    return script;
}

FakeScreencopy NeverAnsweringTheCopy() {
    FakeScreencopy script = Offering({Xrgb});
    script.NeverAnswerCopy = true;
    return script;
}

INSTANTIATE_TEST_SUITE_P(Frames, SilentCompositor,
                         testing::Values(SilentCase{"AtTheOffer", NeverAnswering()},
                                         SilentCase{"AtTheCopy", NeverAnsweringTheCopy()}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
