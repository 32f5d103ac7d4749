// Which way the Wayland backend takes the screen's picture, against the
// tests' compositor offering ext-image-copy-capture alone, beside
// wlr-screencopy, or neither: the standard protocol first, wlr-screencopy
// when it fails or is missing, and the error box's message naming what
// failed when no portal answers either.
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include "shell/errors.h"
#include "shell/linux/close_signals.h"
#include "shell/wayland/screen_capture.h"
#include "tests/named_case.h"
#include "wayland/fake_compositor.h"
#include "wayland/one_output.h"

namespace {

using wayland_test::FakeFrameEnd;
using wayland_test::FakeImageCopy;
using wayland_test::FakeScreencopy;

using test_support::PrintTo;

constexpr std::int32_t Width = 4;
constexpr std::int32_t Height = 3;
// What each protocol copies at (0, 0): the two differ, so the picture
// tells which one took it.
constexpr std::uint32_t ImageCopyWord = 0xFF120000;
constexpr std::uint32_t ScreencopyWord = 0x00345678;

FakeImageCopy ImageCopying(FakeFrameEnd end = FakeFrameEnd::Ready) {
    FakeImageCopy script;
    script.ShmFormats = {WL_SHM_FORMAT_XRGB8888};
    script.Width = Width;
    script.Height = Height;
    script.Word = ImageCopyWord;
    script.End = end;
    return script;
}

FakeScreencopy Screencopying(bool fail = false) {
    FakeScreencopy script;
    script.Offers = {{WL_SHM_FORMAT_XRGB8888, Width, Height, Width * 4}};
    script.Word = ScreencopyWord;
    script.FailAtOnce = fail;
    return script;
}

// Constraints of a buffer larger than any wl_shm pool.
FakeImageCopy WithoutRoom() {
    FakeImageCopy script = ImageCopying();
    script.Width = script.Height = 30000;
    return script;
}

constexpr const char* ImageCopyWithoutRoom =
    "Wayland: ext-image-copy-capture failed: cannot make a buffer of 30000x30000: larger than a wl_shm pool can be\n";
constexpr const char* ImageCopyStopped =
    "Wayland: ext-image-copy-capture failed: the compositor stopped the capture session\n";
constexpr const char* ScreencopyFailed = "Wayland: wlr-screencopy failed: the compositor could not copy the output\n";
// What the portal says where there is no session bus.
constexpr const char* NoBus = "Wayland: cannot connect to the session bus: ";

struct Case {
    const char* name;
    std::optional<FakeScreencopy> screencopy;
    std::optional<FakeImageCopy> imageCopy;
    board::Pixel picture;  // at (0, 0); 0 for none
    const char* message;   // the error box's, when there is no picture
    std::string stderrStart;
};

class CaptureChoice : public testing::TestWithParam<Case> {
protected:
    // No session bus: the portal is not there to answer.
    void SetUp() override {
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) savedBus_ = bus;
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/jumbrel-test-bus", 1);
    }
    void TearDown() override {
        if (savedBus_) setenv("DBUS_SESSION_BUS_ADDRESS", savedBus_->c_str(), 1);
        else unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    std::optional<std::string> savedBus_;
};

TEST_P(CaptureChoice, TakesTheFirstWayThatCopiesTheScreen) {
    const Case& c = GetParam();
    linux_desktop::CloseSignals signals("test");
    wayland_test::OneOutput compositor(Width, Height, c.screencopy, c.imageCopy);
    ASSERT_NE(compositor.output, nullptr);

    testing::internal::CaptureStderr();
    std::string message;
    wayland::ScreenCapture capture;
    try {
        capture = wayland::CapturePrimaryOutput(*compositor.connection, Width, Height, signals);
    } catch (const shell::Exception& e) {
        message = e.what();
    }
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(err.substr(0, c.stderrStart.size()), c.stderrStart) << err;
    if (c.message != nullptr) {
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(capture.Pixels, nullptr);
        return;
    }
    EXPECT_EQ(message, "");
    EXPECT_EQ(err, c.stderrStart);
    ASSERT_NE(capture.Pixels, nullptr);
    EXPECT_EQ(capture.Pixels->At(0, 0) & 0xFFFFFF, c.picture);
}

INSTANTIATE_TEST_SUITE_P(
    Compositors, CaptureChoice,
    testing::Values(
        Case{"ImageCopyAlone", std::nullopt, ImageCopying(), 0x120000, nullptr, ""},
        Case{"BothOffered", Screencopying(), ImageCopying(), 0x120000, nullptr, ""},
        Case{"ScreencopyAlone", Screencopying(), std::nullopt, 0x345678, nullptr, ""},
        Case{"ImageCopyFailingBesideScreencopy", Screencopying(), ImageCopying(FakeFrameEnd::Stopped), 0x345678,
             nullptr, ImageCopyStopped},
        Case{"ImageCopyFailingAlone", std::nullopt, ImageCopying(FakeFrameEnd::Stopped), 0,
             "Cannot capture the screen: the Wayland compositor could not copy the screen (ext-image-copy-capture "
             "failed) and no screenshot portal (org.freedesktop.portal.Screenshot) answers",
             std::string(ImageCopyStopped) + NoBus},
        Case{"BothFailing", Screencopying(true), ImageCopying(FakeFrameEnd::Stopped), 0,
             "Cannot capture the screen: the Wayland compositor could not copy the screen (ext-image-copy-capture "
             "and wlr-screencopy failed) and no screenshot portal (org.freedesktop.portal.Screenshot) answers",
             std::string(ImageCopyStopped) + ScreencopyFailed + NoBus},
        // The compositor was ready to copy but the program had no room for
        // it: out of resources, not a desktop that cannot capture.
        Case{"ImageCopyWithoutRoomAlone", std::nullopt, WithoutRoom(), 0, "Out of system resources",
             std::string(ImageCopyWithoutRoom) + NoBus},
        Case{"Neither", std::nullopt, std::nullopt, 0,
             "Cannot capture the screen: this Wayland desktop offers no screen capture protocol (wlr-screencopy) "
             "and no screenshot portal (org.freedesktop.portal.Screenshot). Install xdg-desktop-portal with the "
             "portal of your desktop (xdg-desktop-portal-gnome, xdg-desktop-portal-kde or "
             "xdg-desktop-portal-wlr), or start jumbrel in a desktop that offers wlr-screencopy",
             NoBus}),
    [](const auto& info) { return std::string(info.param.name); });

// A close signal while the standard protocol waits ends the capture at
// once: no other way is tried.
TEST(CaptureChoiceClosed, ACloseSignalEndsTheCaptureWithoutTryingTheNextWay) {
    linux_desktop::CloseSignals signals("test");
    ASSERT_GE(signals.Fd(), 0);
    wayland_test::OneOutput compositor(Width, Height, Screencopying(), ImageCopying(FakeFrameEnd::NeverAnswer));
    ASSERT_NE(compositor.output, nullptr);
    ASSERT_EQ(raise(SIGTERM), 0);
    testing::internal::CaptureStderr();
    const wayland::ScreenCapture capture =
        wayland::CapturePrimaryOutput(*compositor.connection, Width, Height, signals);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(capture.CloseRequested);
    EXPECT_EQ(capture.Pixels, nullptr);
}

}  // namespace
