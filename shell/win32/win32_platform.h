// The program's platform on Windows: the screen's picture and the first board
// as screen-compatible bitmaps in memory device contexts, one main window
// painted from them by BitBlt, SetTimer ticks, MessageBoxA errors.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "shell/platform.h"
#include "shell/win32/gdi_text_renderer.h"

namespace win32 {

class Win32Platform final : public shell::Platform {
public:
    // Registers the window classes and creates the hidden application window
    // that owns the timers.
    explicit Win32Platform(HINSTANCE instance);
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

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
    void DestroyMainWindow() override;
    void Invalidate(const board::Rect& area) override;
    void PresentBoard(const shell::DisplayPicture& firstBoard, const shell::DisplayPicture& tile,
                      std::span<const board::CellCopy> copies) override;
    void PaintWindowBackground(std::span<const board::Rect> areas) override;

    shell::TimerId StartTimer(std::uint32_t intervalMs) override;
    void StopTimer(shell::TimerId timer) override;

    void Attach(shell::PlatformEvents& events) override;
    // Nothing is reported any more: for when the program object is gone.
    void Detach() { events_ = nullptr; }
    void RunEventLoop() override;
    void PostQuit() override;

    void ShowErrorBox(const std::string& title, const std::string& message) override;

    HWND MainWindow() const { return mainWindow_; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HWND window);
    // The areas a paint DC from BeginPaint paints, in client coordinates.
    void ReadPaintAreas(HDC dc, std::vector<board::Rect>& areas);
    // Invalidates what was marked since the last time, in one call.
    void PassOnMarkedAreas();
    void ReportEscapedError();
    // Puts the main window back over the primary monitor at its present size.
    void CoverPrimaryMonitor();

    HINSTANCE instance_;
    HICON icon_ = nullptr;
    HWND applicationWindow_ = nullptr;
    HWND mainWindow_ = nullptr;
    HDC paintDc_ = nullptr;  // the window's DC while a WM_PAINT is being served
    bool minimized_ = false;
    // The main window was made to cover the primary monitor and keeps
    // covering it when the display changes; while minimised that waits for
    // the restore.
    bool coversPrimary_ = false;
    bool coverWhenRestored_ = false;
    shell::TimerId lastTimer_ = 0;
    shell::PlatformEvents* events_ = nullptr;  // from Attach until the event loop ends
    GdiTextRenderer textRenderer_;
    std::vector<char> regionData_;     // reused from paint to paint
    std::vector<board::Rect> marked_;  // marked, not yet invalidated
};

}  // namespace win32
