// The program's platform on an X display: the window, the pictures and the
// copies that paint it through ImageStore, and the X connection as the
// display of the Linux event loop.
#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/linux/event_loop.h"
#include "shell/linux/linux_platform.h"
#include "shell/platform.h"
#include "shell/x11/compositor_watch.h"
#include "shell/x11/display.h"
#include "shell/x11/image_store.h"
#include "shell/x11/request_errors.h"
#include "shell/x11/server_objects.h"

namespace x11 {

class ErrorBox;

class X11Platform final : private linux_desktop::DisplaySource, public linux_desktop::LinuxPlatform {
public:
    explicit X11Platform(std::unique_ptr<Display> display);
    ~X11Platform() override;
    X11Platform(const X11Platform&) = delete;
    X11Platform& operator=(const X11Platform&) = delete;

    shell::ScreenSize GetScreenSize() override;
    std::int32_t GetScreenDpiY() override;

    std::unique_ptr<shell::DisplayPicture> CreatePicture(std::int32_t width, std::int32_t height) override;
    void CaptureScreen(shell::DisplayPicture& picture) override;
    std::unique_ptr<shell::DisplayPicture> CopyPicture(const shell::DisplayPicture& source) override;
    void FillRects(shell::DisplayPicture& picture, std::span<const board::Rect> rects, board::Pixel color) override;
    std::unique_ptr<shell::DisplayPicture> UploadPicture(const board::Raster& image) override;

    void CreateMainWindow(const shell::WindowSpec& window) override;
    void ShowMainWindow() override;
    void DestroyMainWindow() override;
    void PresentBoard(const shell::DisplayPicture& firstBoard, const shell::DisplayPicture& tile,
                      std::span<const board::CellCopy> copies) override;
    void PaintWindowBackground(std::span<const board::Rect> areas) override;

    void ShowErrorBox(const std::string& title, const std::string& message) override;
    // Only what changed, or the whole window where the compositing manager
    // would leave stale cells otherwise (CompositorWatch), as an invalidated
    // picture of a Windows program repaints.
    void Invalidate(const board::Rect& area) override;

private:
    // The X connection in the event loop: events drained and requests
    // flushed before the wait, the socket marked for reading after it.
    int Fd() const override;
    bool HasWindow() const override { return bool(window_); }
    Next BeforeWait(const linux_desktop::Done& done, const std::function<void()>& paint, short& events) override;
    bool AfterWait(short revents, const linux_desktop::Done& done) override;
    void WaitFailed(int error) override;
    // Whether the socket takes a paint's requests now without blocking.
    bool SocketWritable() const;

    void Dispatch(const xcb_generic_event_t& event);
    void DispatchToMainWindow(const xcb_generic_event_t& event);
    void ReadMinimized();
    // The primary monitor as GetScreenSize last read it (read now if it never
    // did): the capture and the window take their place from the reading
    // their size came from.
    const Display::MonitorPlace& LastMonitor();

    std::unique_ptr<Display> display_;
    ImageStore images_;
    RequestErrors requestErrors_;

    // None before it exists and after it was destroyed. Its graphics
    // context asks no exposures for copies and has the form's colour as
    // foreground.
    OwnedWindow window_;
    bool minimized_ = false;
    // Mapped and not exposed yet: paints wait for the expose.
    bool awaitingExpose_ = false;
    std::optional<Display::MonitorPlace> monitor_;
    // The primary monitor's number when the fullscreen window covers it and
    // not the whole screen.
    std::optional<std::uint32_t> fullscreenMonitor_;
    std::vector<xcb_rectangle_t> background_;  // reused for background fills
    CompositorWatch compositor_;
    // Whether the socket may hold something new: only then is it worth a read.
    bool readSocket_ = true;
};

}  // namespace x11
