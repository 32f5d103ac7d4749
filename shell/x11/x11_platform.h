// The program's platform on an X display: the window, the capture and the
// present through ImageStore, timers as timerfds, SIGTERM/SIGINT/SIGHUP as a
// signalfd, and the event loop that polls them all with the X connection.
#pragma once

#include <xcb/xcb.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/platform.h"
#include "shell/region.h"
#include "shell/x11/display.h"
#include "shell/x11/image_store.h"
#include "text/freetype_renderer.h"

namespace x11 {

class ErrorBox;

class X11Platform final : public shell::Platform {
public:
    explicit X11Platform(std::unique_ptr<Display> display);
    ~X11Platform() override;
    X11Platform(const X11Platform&) = delete;
    X11Platform& operator=(const X11Platform&) = delete;

    shell::ScreenSize GetScreenSize() override;
    std::int32_t GetScreenDpiY() override;
    board::UtcTimeOfDay GetUtcTimeOfDay() override;
    std::string GetApplicationTitle() override;

    board::Raster CreateImage(std::int32_t width, std::int32_t height) override;
    board::Raster CopyImage(const board::Raster& source) override;
    void CaptureScreen(board::Raster& image) override;
    board::TextRenderer& GetTextRenderer() override;

    void CreateMainWindow(const shell::WindowSpec& window) override;
    void ShowMainWindow() override;
    void HideMainWindow() override;
    void DestroyMainWindow() override;
    void Invalidate(const board::Rect& area) override;
    void Present(const board::Raster& picture, std::span<const board::Rect> areas) override;

    shell::TimerId StartTimer(std::uint32_t intervalMs) override;
    void StopTimer(shell::TimerId timer) override;

    void Attach(shell::PlatformEvents& events) override;
    void RunEventLoop() override;
    void PostQuit() override;

    void ShowErrorBox(const std::string& title, const std::string& message) override;

private:
    // Runs the loop until `done` holds; used by the main loop and by every error box.
    void RunUntil(const std::function<bool()>& done);
    void Dispatch(const xcb_generic_event_t& event);
    void DispatchToMainWindow(const xcb_generic_event_t& event);
    void ReadMinimized();
    // Hands the damage to the program; `areas` is the caller's buffer for it.
    void ServePaint(std::vector<board::Rect>& areas);
    // Ticks the timers in `due` whose expirations are still unread.
    void DeliverTimers(const std::vector<shell::TimerId>& due, const std::function<bool()>& done);
    void RequestClose();

    std::unique_ptr<Display> display_;
    ImageStore images_;
    text::FreeTypeRenderer font_;

    xcb_window_t window_ = 0;  // 0 before it exists and after it was destroyed
    xcb_gcontext_t gc_ = 0;
    bool minimized_ = false;
    shell::Region damage_;
    // Shared-memory puts the server has not finished reading.
    int pendingPuts_ = 0;

    std::map<shell::TimerId, int> timers_;  // id -> timerfd
    shell::TimerId nextTimer_ = 1;
    int signalFd_ = -1;

    shell::PlatformEvents* events_ = nullptr;  // from Attach until the event loop ends
    bool quit_ = false;
    std::vector<ErrorBox*> boxes_;
};

}  // namespace x11
