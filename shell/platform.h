// The seam between the program and the operating system: the few operations
// the program needs, implemented once per platform and once as a recording
// fake for tests. The screen's picture and the first board stay where the
// display keeps pixels; the program says which cell of the first board, or
// the tile, goes where. The backend owns the event loop and calls back
// into the program through PlatformEvents. The program never sleeps, and
// blocks only once: in CaptureScreen, before any window exists, where the
// capture (by a compositor's capture protocol or a desktop's screenshot
// portal) may take up to 10 seconds, and a close request ends the wait.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "board/arrangement.h"
#include "board/random.h"
#include "board/raster.h"

namespace shell {

struct ScreenSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// The main window as it is created: top-level, not kept above others.
struct WindowSpec {
    board::Rect Bounds;       // screen coordinates
    bool Borderless = false;  // no frame and no title bar; nothing of a frame is drawn
    std::string Title;        // the form's caption
};

using TimerId = std::uint32_t;  // 0 = no timer

// A picture the display keeps: an X pixmap, a GDI bitmap in a memory device
// context, or the program's own memory where the display reads from it. The
// program draws on it only through the platform and never reads it back.
class DisplayPicture {
public:
    virtual ~DisplayPicture() = default;
    virtual std::int32_t Width() const = 0;
    virtual std::int32_t Height() const = 0;
    board::Rect Bounds() const { return {0, 0, Width(), Height()}; }
    bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
};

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

    // An image in the program's memory, white, for the hole tile. Throws
    // EOutOfResources when it cannot be made. Sizes below 1 give an empty raster.
    virtual board::Raster CreateImage(std::int32_t width, std::int32_t height) = 0;
    // The text renderer for the hole tile's font.
    virtual board::TextRenderer& GetTextRenderer() = 0;

    // A white picture of the given size, kept where the display keeps pixels
    // (the screen's picture and the first board). Throws EOutOfResources when
    // it cannot be made; sizes below 1 give an empty picture.
    virtual std::unique_ptr<DisplayPicture> CreatePicture(std::int32_t width, std::int32_t height) = 0;
    // Copies what the screen shows, from (0, 0) at the picture's size, into
    // `picture`. A failed copy leaves the picture as it was and is not reported.
    virtual void CaptureScreen(DisplayPicture& picture) = 0;
    // A picture of its own with the size and pixels of `source`, for the
    // first board. Throws EOutOfResources like CreatePicture.
    virtual std::unique_ptr<DisplayPicture> CopyPicture(const DisplayPicture& source) = 0;
    // Fills these rectangles of `picture` in one colour: the grid lines.
    virtual void FillRects(DisplayPicture& picture, std::span<const board::Rect> rects, board::Pixel color) = 0;
    // The hole tile, painted in memory, handed to the display once.
    virtual std::unique_ptr<DisplayPicture> UploadPicture(const board::Raster& image) = 0;

    // The main window: created once, shown, and destroyed at the end. It is
    // never hidden again once shown (see TForm::SetVisible).
    virtual void CreateMainWindow(const WindowSpec& window) = 0;
    virtual void ShowMainWindow() = 0;
    virtual void DestroyMainWindow() = 0;
    // Marks an area of the main window for repaint, without erasing anything.
    // Marks made before the next paint are served together by one OnPaint.
    virtual void Invalidate(const board::Rect& area) = 0;
    // Inside OnPaint: paints the window by these copies, in order, each from
    // the first board or from the tile.
    virtual void PresentBoard(const DisplayPicture& firstBoard, const DisplayPicture& tile,
                              std::span<const board::CellCopy> copies) = 0;
    // Inside OnPaint: paints these areas of the window in the background
    // colour a form has on this system, where the window shows no picture.
    virtual void PaintWindowBackground(std::span<const board::Rect> areas) = 0;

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
