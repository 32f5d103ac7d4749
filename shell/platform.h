// The seam between the program and the operating system: the few operations
// the program needs, implemented once per platform (X11, Win32) and once as a
// recording fake for tests. The backend owns the event loop and calls back
// into the program through PlatformEvents; the program never sleeps or blocks.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "board/random.h"
#include "board/raster.h"

namespace shell {

struct ScreenSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// The main window as it is created: top-level, not kept above others.
struct WindowSpec {
    board::Rect Bounds;        // screen coordinates
    bool Borderless = false;   // no frame, title bar, system menu or min/max box
    std::string Title;         // the form's caption
};

using TimerId = std::uint32_t;  // 0 = no timer

// What the backend tells the program. Exceptions thrown by these calls are the
// program's own business: the program catches everything it throws.
class PlatformEvents {
public:
    virtual ~PlatformEvents() = default;
    // A periodic timer fell due. Ticks missed while busy arrive as one.
    virtual void OnTimer(TimerId timer) = 0;
    // The main window needs these areas (window coordinates) painted.
    virtual void OnPaint(std::span<const board::Rect> areas) = 0;
    // Someone asked the main window to close (window manager, taskbar, another program, a signal).
    virtual void OnCloseRequest() = 0;
    // The main window was minimised (true) or restored (false).
    virtual void OnMinimized(bool minimized) = 0;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Size of the primary display in pixels, read anew on every call.
    virtual ScreenSize GetScreenSize() = 0;
    // Pixels per logical inch vertically.
    virtual std::int32_t GetScreenDpiY() = 0;
    // The UTC time of day, for the one seeding of the random generator.
    virtual board::UtcTimeOfDay GetUtcTimeOfDay() = 0;
    // The title of the application: the executable's file name without extension.
    virtual std::string GetApplicationTitle() = 0;

    // A white image of the given size that the display can show. Throws
    // EOutOfResources when it cannot be made. Sizes below 1 give an empty raster.
    virtual board::Raster CreateImage(std::int32_t width, std::int32_t height) = 0;
    // An image of its own with the size and pixels of `source`, for the
    // displayed picture. Throws EOutOfResources like CreateImage; a backend
    // may skip the white fill that the copy overwrites at once.
    virtual board::Raster CopyImage(const board::Raster& source) {
        board::Raster copy = CreateImage(source.Width(), source.Height());
        copy.AssignPixels(source);
        return copy;
    }
    // Copies what the screen shows, from (0, 0) at the image's size, into `image`.
    // A failed copy leaves the image as it was and is not reported.
    virtual void CaptureScreen(board::Raster& image) = 0;
    // The text renderer for the hole tile's font.
    virtual board::TextRenderer& GetTextRenderer() = 0;

    // The main window: created once, then shown, hidden or destroyed.
    virtual void CreateMainWindow(const WindowSpec& window) = 0;
    virtual void ShowMainWindow() = 0;
    virtual void HideMainWindow() = 0;
    virtual void DestroyMainWindow() = 0;
    // Marks an area of the main window for repaint, without erasing anything.
    // Marks made before the next paint are served together by one OnPaint.
    virtual void Invalidate(const board::Rect& area) = 0;
    // Inside OnPaint: copies these areas of `picture` to the same place in the window.
    virtual void Present(const board::Raster& picture, std::span<const board::Rect> areas) = 0;

    // A periodic timer of `intervalMs` milliseconds; 0 when none can be had.
    virtual TimerId StartTimer(std::uint32_t intervalMs) = 0;
    virtual void StopTimer(TimerId timer) = 0;

    // The program the backend reports to. Attached before anything is shown,
    // so that an error box opened while the form is set up still has the
    // main window painted behind it.
    virtual void Attach(PlatformEvents& events) = 0;
    // Runs the event loop until PostQuit. Nothing is reported once it ends.
    virtual void RunEventLoop() = 0;
    virtual void PostQuit() = 0;

    // The modal error box: the title, the message, an OK button and the error
    // icon. Returns when the user dismissed it. The backend goes on
    // delivering paints, ticks and close requests to the program meanwhile.
    virtual void ShowErrorBox(const std::string& title, const std::string& message) = 0;
};

}  // namespace shell
