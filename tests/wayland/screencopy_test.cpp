// The capture through wlr-screencopy against a compositor of the tests' own
// whose frames go as each case says: what the capture makes of them, and
// the one line on stderr that names the cause when there is no picture.
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <string>

#include "shell/linux/close_signals.h"
#include "shell/wayland/connection.h"
#include "shell/wayland/screencopy.h"
#include "tests/named_case.h"
#include "wayland/fake_compositor.h"
#include "wayland/one_output.h"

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

// The tests' compositor with one output of Width x Height.
struct OneOutput : wayland_test::OneOutput {
    explicit OneOutput(const FakeScreencopy& script) : wayland_test::OneOutput(Width, Height, script) {}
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

TEST_P(SilentCompositor, TheCaptureFailsAtTheDeadlineOrEndsAtACloseSignal) {
    linux_desktop::CloseSignals signals("test");
    const OneOutput compositor(GetParam().script);
    wayland_test::ExpectDeadlineThenClose(compositor, signals, &wayland::CaptureWithScreencopy,
                                          "Wayland: wlr-screencopy failed: the compositor did not answer in time\n");
}

INSTANTIATE_TEST_SUITE_P(Frames, SilentCompositor,
                         testing::Values(SilentCase{"AtTheOffer", NeverAnswering()},
                                         SilentCase{"AtTheCopy", NeverAnsweringTheCopy()}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
