// The program's platform on a Wayland compositor: the capture through the
// compositor's capture protocol before any window exists, the main window
// as a fullscreen xdg_toplevel drawn from wl_shm buffers of the program's
// own memory, and the connection as the display of the Linux event loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/linux/event_loop.h"
#include "shell/linux/freetype_renderer.h"
#include "shell/platform.h"
#include "shell/region.h"
#include "shell/wayland/connection.h"
#include "shell/wayland/paint_history.h"
#include "shell/wayland/shm_buffer.h"

struct xdg_surface;
struct xdg_toplevel;
struct wp_viewport;
struct wp_fractional_scale_v1;

namespace wayland {

class ErrorBox;

class WaylandPlatform final : public shell::Platform, private linux_desktop::DisplaySource {
public:
    explicit WaylandPlatform(std::unique_ptr<Connection> connection);
    ~WaylandPlatform() override;
    WaylandPlatform(const WaylandPlatform&) = delete;
    WaylandPlatform& operator=(const WaylandPlatform&) = delete;

    shell::ScreenSize GetScreenSize() override;
    std::int32_t GetScreenDpiY() override;
    board::UtcTimeOfDay GetUtcTimeOfDay() override;
    std::string GetApplicationTitle() override;

    board::Raster CreateImage(std::int32_t width, std::int32_t height) override;
    board::TextRenderer& GetTextRenderer() override;

    std::unique_ptr<shell::DisplayPicture> CreatePicture(std::int32_t width, std::int32_t height) override;
    void CaptureScreen(shell::DisplayPicture& picture) override;
    std::unique_ptr<shell::DisplayPicture> CopyPicture(const shell::DisplayPicture& source) override;
    void FillRects(shell::DisplayPicture& picture, std::span<const board::Rect> rects, board::Pixel color) override;
    std::unique_ptr<shell::DisplayPicture> UploadPicture(const board::Raster& image) override;

    void CreateMainWindow(const shell::WindowSpec& window) override;
    void ShowMainWindow() override;
    void HideMainWindow() override;
    void DestroyMainWindow() override;
    void Invalidate(const board::Rect& area) override;
    void PresentBoard(const shell::DisplayPicture& firstBoard, const shell::DisplayPicture& tile,
                      std::span<const board::CellCopy> copies) override;
    void PaintWindowBackground(std::span<const board::Rect> areas) override;

    shell::TimerId StartTimer(std::uint32_t intervalMs) override;
    void StopTimer(shell::TimerId timer) override;

    void Attach(shell::PlatformEvents& events) override;
    void RunEventLoop() override;
    void PostQuit() override;

    void ShowErrorBox(const std::string& title, const std::string& message) override;

private:
    static constexpr std::size_t MaxBuffers = 3;

    // The connection in the event loop: the program's paint committed and
    // the read prepared before the wait, the events read and dispatched after it.
    int Fd() const override;
    bool HasWindow() const override { return surface_ != nullptr; }
    Next BeforeWait(const linux_desktop::Done& done, const std::function<void()>& paint, short& events) override;
    bool AfterWait(short revents, const linux_desktop::Done& done) override;
    void WaitFailed(int error) override;
    [[noreturn]] void Lost() const;
    // Sends the board as it is now, when the compositor is ready for a frame.
    void CommitFrame();
    ShmBuffer* FreeBuffer();
    void ApplyScale();
    void ForgetWindow();
    // Takes the seat's keyboard and pointer, for the error box, as they come and go.
    void UpdateSeat();
    ErrorBox* BoxOf(wl_surface* surface) const;

    // xdg-shell and surface events of the main window.
    void Configured(std::uint32_t serial);
    void FrameDone();

    std::unique_ptr<Connection> connection_;
    text::FreeTypeRenderer font_;

    wl_surface* surface_ = nullptr;  // null before the window exists and after it was destroyed
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    wp_fractional_scale_v1* fractional_ = nullptr;
    wl_callback* frame_ = nullptr;  // the frame callback of the last commit, until it is done
    std::int32_t width_ = 0;        // the window's size in board pixels, which are the buffer's
    std::int32_t height_ = 0;
    std::int32_t logicalWidth_ = 0;  // the size the compositor gave, in its own units
    std::int32_t logicalHeight_ = 0;
    std::uint32_t preferredScale120_ = 0;  // fractional-scale's, in 120ths; 0 until it says
    // The buffer scale and viewport destination last sent (-1 x -1: none).
    struct SurfaceScale {
        std::int32_t BufferScale = 1;
        std::int32_t DestinationWidth = -1;
        std::int32_t DestinationHeight = -1;
        bool operator==(const SurfaceScale&) const = default;
    };
    std::optional<SurfaceScale> applied_;
    bool shown_ = false;
    bool configured_ = false;  // the first configure since shown was acknowledged
    bool attached_ = false;    // a buffer of the board is on the surface
    bool changed_ = false;     // painted since the last commit

    shell::Region unsent_;  // repainted but not yet committed
    PaintHistory history_;
    std::vector<std::unique_ptr<ShmBuffer>> buffers_;

    wl_keyboard* keyboard_ = nullptr;
    wl_pointer* pointer_ = nullptr;
    wl_surface* keyboardFocus_ = nullptr;
    wl_surface* pointerFocus_ = nullptr;
    std::int32_t pointerX_ = 0;
    std::int32_t pointerY_ = 0;

    linux_desktop::EventLoop loop_{*this, Backend};
};

}  // namespace wayland
