// A platform that records what the program asks of it, in order, and shows
// the main window on an in-memory screen, so tests can see what a user would.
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

class FakePlatform : public shell::Platform {
public:
    // What the platform is like.
    shell::ScreenSize Screen{1024, 768};
    std::int32_t DpiY = 96;
    board::UtcTimeOfDay Now{0, 0, 0, 0};
    std::set<std::uint32_t> RefusedIntervals;  // StartTimer of these intervals fails
    bool FailCapture = false;
    std::int32_t FailImageNumber = 0;          // the n-th CreateImage (1-based) fails; 0: none
    board::Raster Desktop;                     // what the screen shows before the program runs

    // What the program did.
    std::vector<std::string> Log;              // "create-image 1024x768", "capture", "create-window ...", ...
    std::vector<std::string> ErrorBoxes;       // "title|message"
    std::vector<std::vector<board::Rect>> Presents;
    board::Raster WindowPixels;                // what the main window shows, screen-sized
    board::Raster* CapturedInto = nullptr;     // the image the screen was copied into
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
    void PaintPending();                 // serves the marks made since the last paint with one OnPaint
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
    void CaptureScreen(board::Raster& image) override;
    board::TextRenderer& GetTextRenderer() override { return Text; }
    void CreateMainWindow(const shell::WindowSpec& window) override;
    void ShowMainWindow() override;
    void HideMainWindow() override;
    void DestroyMainWindow() override;
    void Invalidate(const board::Rect& area) override;
    void Present(const board::Raster& picture, std::span<const board::Rect> areas) override;
    shell::TimerId StartTimer(std::uint32_t intervalMs) override;
    void StopTimer(shell::TimerId timer) override;
    void Attach(shell::PlatformEvents& events) override { events_ = &events; }
    void RunEventLoop() override;
    void PostQuit() override;
    void ShowErrorBox(const std::string& title, const std::string& message) override;

private:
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
