// A platform that records what the program asks of it, in order, and shows
// the main window on an in-memory screen, so tests can see what a user would.
// It decides nothing on its own: what it paints is what the program asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "board/raster.h"
#include "shell/platform.h"
#include "shell/region.h"

namespace fake {

// Glyph cells 13 px high and 5 px (6 bold) wide per character, with one ink
// pixel per character, so the tile's text layout can be checked exactly.
class FakeTextRenderer : public board::TextRenderer {
public:
    board::TextMask Render(std::string_view text, const board::FontSpec& font) override;
    std::vector<board::FontSpec> Requests;
};

// A picture the display keeps, held in memory so tests can read it.
class FakePicture : public shell::DisplayPicture {
public:
    explicit FakePicture(board::Raster pixels) : Pixels(std::move(pixels)) {}
    std::int32_t Width() const override { return Pixels.Width(); }
    std::int32_t Height() const override { return Pixels.Height(); }
    board::Raster Pixels;
};

// What the window shows where the program painted its background.
constexpr board::Pixel FormFace = 0xF0F0F0;
// What the window shows before the program painted anything.
constexpr board::Pixel Unpainted = 0xABCDEF;

class FakePlatform : public shell::Platform {
public:
    // What the platform is like.
    shell::ScreenSize Screen{1024, 768};
    std::int32_t DpiY = 96;
    board::UtcTimeOfDay Now{0, 0, 0, 0};
    std::set<std::uint32_t> RefusedIntervals;  // StartTimer of these intervals fails
    bool FailCapture = false;
    bool FailWindow = false;  // CreateMainWindow throws EOutOfResources
    // The n-th image or picture made (1-based) fails: in-memory images,
    // pictures, copies and uploads all count. 0: none fails.
    std::int32_t FailImageNumber = 0;
    board::Raster Desktop;  // what the screen shows before the program runs

    // What the program did.
    std::vector<std::string> Log;         // "create-image 128x96", "capture", "create-window ...", ...
    std::vector<std::string> ErrorBoxes;  // "title|message"
    std::vector<std::vector<board::CellCopy>> Presents;
    board::Raster WindowPixels;           // what the main window's client area shows
    FakePicture* CapturedInto = nullptr;  // the picture the screen was copied into
    bool WindowExists = false;
    bool WindowShown = false;
    std::map<shell::TimerId, std::uint32_t> RunningTimers;  // id -> interval
    FakeTextRenderer Text;

    // The test's part of the event loop, run once RunEventLoop starts. It
    // drives the program through the helpers below and must end it.
    std::function<void(FakePlatform&)> Script;
    // Called when an error box opens, while it is open.
    std::function<void(FakePlatform&)> WhileErrorBoxOpen;

    FakePlatform();

    // Loop helpers for scripts.
    // Each running timer falls due `count` times, each followed by a paint;
    // ticks already queued still arrive after the quit was posted.
    void Tick(int count = 1);
    void PaintPending();                   // serves the marks made since the last paint with one OnPaint
    void Expose(const board::Rect& area);  // the system asks for a repaint, as after being covered
    void RequestClose();
    void Minimize(bool minimized);
    bool QuitPosted() const { return quitPosted_; }
    shell::PlatformEvents* Events() const { return events_; }
    int Count(const std::string& logPrefix) const;

    // shell::Platform
    shell::ScreenSize GetScreenSize() override { return Screen; }
    std::int32_t GetScreenDpiY() override { return DpiY; }
    board::UtcTimeOfDay GetUtcTimeOfDay() override { return Now; }
    std::string GetApplicationTitle() override { return "jumbrel"; }
    board::Raster CreateImage(std::int32_t width, std::int32_t height) override;
    board::TextRenderer& GetTextRenderer() override { return Text; }
    std::unique_ptr<shell::DisplayPicture> CreatePicture(std::int32_t width, std::int32_t height) override;
    void CaptureScreen(shell::DisplayPicture& picture) override;
    std::unique_ptr<shell::DisplayPicture> CopyPicture(const shell::DisplayPicture& source) override;
    void FillRects(shell::DisplayPicture& picture, std::span<const board::Rect> rects, board::Pixel color) override;
    std::unique_ptr<shell::DisplayPicture> UploadPicture(const board::Raster& image) override;
    void CreateMainWindow(const shell::WindowSpec& window) override;
    void ShowMainWindow() override;
    void DestroyMainWindow() override;
    void Invalidate(const board::Rect& area) override;
    void PresentBoard(const shell::DisplayPicture& firstBoard, const shell::DisplayPicture& tile,
                      std::span<const board::CellCopy> copies) override;
    void PaintWindowBackground(std::span<const board::Rect> areas) override;
    shell::TimerId StartTimer(std::uint32_t intervalMs) override;
    void StopTimer(shell::TimerId timer) override;
    void Attach(shell::PlatformEvents& events) override { events_ = &events; }
    void RunEventLoop() override;
    void PostQuit() override;
    void ShowErrorBox(const std::string& title, const std::string& message) override;

private:
    // Counts one image made and throws when it is the one that must fail.
    void MakeImage(const std::string& what, std::int32_t width, std::int32_t height);

    shell::PlatformEvents* events_ = nullptr;
    shell::Region pending_;
    bool quitPosted_ = false;
    int imagesMade_ = 0;
    shell::TimerId nextTimer_ = 1;
};

// A desktop whose every pixel differs from its neighbours, with no pure black,
// white or red, so every moved, lost or overdrawn pixel shows.
board::Raster PatternDesktop(std::int32_t width, std::int32_t height);

}  // namespace fake
