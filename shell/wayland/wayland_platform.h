// The program's platform on a Wayland compositor: the capture before any
// window exists, through the compositor's capture protocol or else the
// desktop's screenshot portal, the main window as a fullscreen xdg_toplevel
// drawn from wl_shm buffers of the program's own memory, and the connection
// as the display of the Linux event loop.
// The pictures, the seat and the window are pieces of their own; this is
// the glue between them and the program.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/linux/event_loop.h"
#include "shell/linux/linux_platform.h"
#include "shell/platform.h"
#include "shell/wayland/connection.h"
#include "shell/wayland/seat.h"
#include "shell/wayland/toplevel.h"

namespace wayland {

class WaylandPlatform final : private linux_desktop::DisplaySource, public linux_desktop::LinuxPlatform {
public:
    // The connection offers what MissingGlobal asks for: the caller checked.
    explicit WaylandPlatform(std::unique_ptr<Connection> connection);
    ~WaylandPlatform() override;
    WaylandPlatform(const WaylandPlatform&) = delete;
    WaylandPlatform& operator=(const WaylandPlatform&) = delete;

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

private:
    // The connection in the event loop: the program's paint committed and
    // the read prepared before the wait, the events read and dispatched after it.
    int Fd() const override;
    bool HasWindow() const override { return window_ != nullptr; }
    Next BeforeWait(const linux_desktop::Done& done, const std::function<void()>& paint, short& events) override;
    bool AfterWait(short revents, const linux_desktop::Done& done) override;
    void WaitFailed(int error) override;
    [[noreturn]] void Lost() const;

    std::unique_ptr<Connection> connection_;
    // The fractional scale the compositor prefers for the window, in 120ths;
    // 0 until it says. Kept when the window goes: the screen's DPI follows it.
    std::uint32_t preferredScale120_ = 0;
    Seat seat_;
    std::unique_ptr<Toplevel> window_;  // null before the window exists and after it was destroyed
};

}  // namespace wayland
