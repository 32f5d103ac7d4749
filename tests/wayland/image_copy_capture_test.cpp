// The capture through ext-image-copy-capture against a compositor of the
// tests' own whose sessions go as each case says: the constraints checked
// before they are believed, the frame's transform honoured, a refused
// buffer made anew, a failed or stopped session, and a compositor that
// never answers against the deadline and the close signals.
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <string>

#include "shell/linux/close_signals.h"
#include "shell/wayland/image_copy_capture.h"
#include "tests/named_case.h"
#include "wayland/fake_compositor.h"
#include "wayland/one_output.h"

namespace {

using wayland::ScreencopyResult;
using wayland_test::FakeFrameEnd;
using wayland_test::FakeImageCopy;

using test_support::PrintTo;

constexpr std::int32_t Width = 4;
constexpr std::int32_t Height = 3;
// What the compositor copies: Word + (y << 8) + x at the buffer's (x, y).
constexpr std::uint32_t Word = 0xFF120000;
// DRM's fourcc of NV12, a format no screen picture is read from.
constexpr std::uint32_t Nv12 = 0x3231564E;

// The picture's pixel (x, y) of an output of Width x Height, copied into a
// buffer turned by `transform`: the buffer's word at the place the
// transform took it to.
board::Pixel Seen(std::int32_t transform, std::int32_t x, std::int32_t y) {
    std::int32_t bx = x, by = y;
    switch (transform) {
        // The buffer is the picture turned a quarter counter-clockwise: its
        // first row is the picture's last column, read downwards.
        case WL_OUTPUT_TRANSFORM_90: bx = y, by = Width - 1 - x; break;
        case WL_OUTPUT_TRANSFORM_FLIPPED: bx = Width - 1 - x; break;
        default: break;
    }
    return (Word + (std::uint32_t(by) << 8) + std::uint32_t(bx)) & 0xFFFFFF;
}

struct Case {
    const char* name;
    FakeImageCopy script;
    ScreencopyResult result;
    const char* stderrLine;  // empty: nothing on stderr
};

FakeImageCopy Offering(std::vector<std::uint32_t> formats, std::uint32_t width = Width, std::uint32_t height = Height) {
    FakeImageCopy script;
    script.ShmFormats = std::move(formats);
    script.Width = width;
    script.Height = height;
    script.Word = Word;
    return script;
}

FakeImageCopy Turned(std::int32_t transform) {
    const bool quarter = transform % 2 != 0;
    FakeImageCopy script = Offering({WL_SHM_FORMAT_XRGB8888}, quarter ? Height : Width, quarter ? Width : Height);
    script.Transform = transform;
    return script;
}

template <typename Change>
FakeImageCopy Xrgb(Change change) {
    FakeImageCopy script = Offering({WL_SHM_FORMAT_XRGB8888});
    change(script);
    return script;
}

// Constraints of 2 x 2 first, then the output's own at each refusal.
FakeImageCopy Refusing(int refusals, bool after) {
    FakeImageCopy script = Offering({WL_SHM_FORMAT_XRGB8888}, 2, 2);
    script.Refusals = refusals;
    script.AnnounceAfterRefusal = after;
    script.NewWidth = Width;
    script.NewHeight = Height;
    return script;
}

class ImageCopy : public testing::TestWithParam<Case> {};

TEST_P(ImageCopy, TakesThePictureOrNamesTheCause) {
    const Case& c = GetParam();
    wayland_test::OneOutput compositor(Width, Height, std::nullopt, c.script);
    ASSERT_NE(compositor.output, nullptr);
    ASSERT_TRUE(wayland::OffersImageCopyCapture(compositor.connection->Global()));

    testing::internal::CaptureStderr();
    const wayland::ScreencopyCapture capture =
        wayland::CaptureWithImageCopy(*compositor.connection, *compositor.output, Width, Height);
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
    const std::int32_t transform = c.script.SendTransform ? c.script.Transform : WL_OUTPUT_TRANSFORM_NORMAL;
    // XRGB8888's unused byte is left as the compositor wrote it (the
    // picture is then the capture's own memory): the colour is judged.
    for (std::int32_t y = 0; y < Height; ++y)
        for (std::int32_t x = 0; x < Width; ++x)
            EXPECT_EQ(capture.Pixels->At(x, y) & 0xFFFFFF, Seen(transform, x, y)) << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, ImageCopy,
    testing::Values(
        Case{"Copied", Offering({WL_SHM_FORMAT_XRGB8888}), ScreencopyResult::Captured, ""},
        // An unreadable format first: the readable one after it is taken.
        Case{"ReadableFormatAfterAnother", Offering({Nv12, WL_SHM_FORMAT_XRGB8888}), ScreencopyResult::Captured, ""},
        // The frame says how the buffer is turned; the output says nothing of it.
        Case{"TurnedAQuarterByTheFrame", Turned(WL_OUTPUT_TRANSFORM_90), ScreencopyResult::Captured, ""},
        Case{"MirroredByTheFrame", Turned(WL_OUTPUT_TRANSFORM_FLIPPED), ScreencopyResult::Captured, ""},
        Case{"NoTransformSaid", Xrgb([](FakeImageCopy& s) { s.SendTransform = false; }), ScreencopyResult::Captured,
             ""},
        // A buffer refused for the constraints: made again of the next ones,
        // whether they come before the refusal or a while after it.
        Case{"NewConstraintsBeforeTheRefusal", Refusing(1, false), ScreencopyResult::Captured, ""},
        Case{"NewConstraintsLaterThanTheRefusal", Refusing(2, true), ScreencopyResult::Captured, ""},
        Case{"RefusedEveryTime", Refusing(3, false), ScreencopyResult::Failed,
             "Wayland: ext-image-copy-capture failed: the compositor refused every buffer made to its constraints\n"},
        Case{"StoppedAtOnce", Xrgb([](FakeImageCopy& s) { s.StopAtOnce = true; }), ScreencopyResult::Failed,
             "Wayland: ext-image-copy-capture failed: the compositor stopped the capture session\n"},
        Case{"StoppedAtTheCopy", Xrgb([](FakeImageCopy& s) { s.End = FakeFrameEnd::Stopped; }),
             ScreencopyResult::Failed,
             "Wayland: ext-image-copy-capture failed: the compositor stopped the capture session\n"},
        Case{"FailedTheCopy", Xrgb([](FakeImageCopy& s) { s.End = FakeFrameEnd::Failed; }), ScreencopyResult::Failed,
             "Wayland: ext-image-copy-capture failed: the compositor could not copy the output\n"},
        // The constraints, checked before a buffer is made of them.
        Case{"NoShmFormat", Offering({}), ScreencopyResult::NoUsableFormat,
             "Wayland: ext-image-copy-capture failed: the compositor offered no wl_shm format\n"},
        Case{"OnlyAFormatNotRead", Offering({Nv12}), ScreencopyResult::NoUsableFormat,
             "Wayland: ext-image-copy-capture failed: no wl_shm format the program reads, the last offered wl_shm "
             "format 0x3231564e (NV12)\n"},
        Case{"NoBufferSize", Xrgb([](FakeImageCopy& s) { s.SendSize = false; }), ScreencopyResult::Failed,
             "Wayland: ext-image-copy-capture failed: the compositor announced no buffer size\n"},
        Case{"BufferOfNoSize", Offering({WL_SHM_FORMAT_XRGB8888}, 0, Height), ScreencopyResult::Failed,
             "Wayland: ext-image-copy-capture failed: the compositor announced a buffer of 0x3\n"},
        // More than any wl_shm pool holds: refused before any memory is asked for.
        Case{"BufferLargerThanAPool", Offering({WL_SHM_FORMAT_XRGB8888}, 30000, 30000), ScreencopyResult::NoMemory,
             "Wayland: ext-image-copy-capture failed: cannot make a buffer of 30000x30000: larger than a wl_shm "
             "pool can be\n"},
        // A row longer than the request's signed stride can say.
        Case{"RowsLongerThanAStride", Offering({WL_SHM_FORMAT_XRGB8888}, 0xFFFFFFFF, 1), ScreencopyResult::NoMemory,
             "Wayland: ext-image-copy-capture failed: cannot make a buffer of 4294967295x1: larger than a wl_shm "
             "pool can be\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A compositor that never answers, at the constraints or at the copy: the
// capture ends at its deadline as failed, or at once for a close signal,
// and the program never hangs in the wait.
struct SilentCase {
    const char* name;
    FakeImageCopy script;
};

class SilentImageCopy : public testing::TestWithParam<SilentCase> {};

TEST_P(SilentImageCopy, TheCaptureFailsAtTheDeadlineOrEndsAtACloseSignal) {
    linux_desktop::CloseSignals signals("test");
    const wayland_test::OneOutput compositor(Width, Height, std::nullopt, GetParam().script);
    wayland_test::ExpectDeadlineThenClose(
        compositor, signals, &wayland::CaptureWithImageCopy,
        "Wayland: ext-image-copy-capture failed: the compositor did not answer in time\n");
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, SilentImageCopy,
    testing::Values(SilentCase{"AtTheConstraints", Xrgb([](FakeImageCopy& s) { s.NeverAnswer = true; })},
                    SilentCase{"AtTheCopy", Xrgb([](FakeImageCopy& s) { s.End = FakeFrameEnd::NeverAnswer; })}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
