#include "shell/win32/win32_platform.h"

#include <exception>
#include <vector>

#include "shell/application.h"
#include "shell/errors.h"
#include "shell/win32/dib_image.h"
#include "shell/win32/gdi_picture.h"
#include "shell/win32/system_error.h"

namespace win32 {
namespace {

constexpr const char* MainWindowClass = "TJumbrel";
constexpr const char* ApplicationWindowClass = "JumbrelApplication";
constexpr const char* IconName = "MAINICON";

RECT ToRect(const board::Rect& r) { return RECT{r.Left, r.Top, r.Right, r.Bottom}; }

std::int64_t AreaOf(const board::Rect& r) { return r.IsEmpty() ? 0 : std::int64_t(r.Width()) * r.Height(); }

// The primary monitor always has its top-left corner at (0, 0) of the
// virtual screen; with per-monitor awareness its size is in real pixels.
RECT PrimaryMonitorRect() { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

class PaintScope {
public:
    PaintScope(HWND window, HDC& current) : window_(window), current_(current), outer_(current) {
        current_ = BeginPaint(window_, &paint_);
    }
    ~PaintScope() {
        EndPaint(window_, &paint_);
        current_ = outer_;  // a paint served inside another one's error box gives the outer one back its DC
    }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    const RECT& Area() const { return paint_.rcPaint; }

private:
    HWND window_;
    HDC& current_;
    HDC outer_;
    PAINTSTRUCT paint_{};
};

}  // namespace

Win32Platform::Win32Platform(HINSTANCE instance) : instance_(instance) {
    icon_ = LoadIconA(instance_, IconName);
    if (icon_ == nullptr) icon_ = LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION));

    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Win32Platform::WindowProc;
    windowClass.hInstance = instance_;
    windowClass.hIcon = icon_;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = nullptr;  // the program paints every area itself; nothing is erased
    windowClass.lpszClassName = MainWindowClass;
    RegisterClassExA(&windowClass);
    windowClass.lpszClassName = ApplicationWindowClass;
    RegisterClassExA(&windowClass);

    // Never shown: it owns the timers, so ticks arrive before the main window
    // exists and inside the error box's own message loop.
    const std::string title = GetApplicationTitle();
    applicationWindow_ = CreateWindowExA(0, ApplicationWindowClass, title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr,
                                         nullptr, instance_, this);
}

Win32Platform::~Win32Platform() {
    DestroyMainWindow();
    if (applicationWindow_ != nullptr) DestroyWindow(applicationWindow_);
    UnregisterClassA(MainWindowClass, instance_);
    UnregisterClassA(ApplicationWindowClass, instance_);
}

shell::ScreenSize Win32Platform::GetScreenSize() {
    return {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

std::int32_t Win32Platform::GetScreenDpiY() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : board::DefaultDpi;
}

board::UtcTimeOfDay Win32Platform::GetUtcTimeOfDay() {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

std::string Win32Platform::GetApplicationTitle() {
    std::vector<char> path(MAX_PATH);
    DWORD length = 0;
    for (;;) {
        length = GetModuleFileNameA(nullptr, path.data(), DWORD(path.size()));
        if (length < path.size()) break;
        path.resize(path.size() * 2);  // truncated: try a longer buffer
    }
    std::string name(path.data(), length);
    const auto slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

board::Raster Win32Platform::CreateImage(std::int32_t width, std::int32_t height) {
    return CreateDibImage(width, height);
}

board::TextRenderer& Win32Platform::GetTextRenderer() { return textRenderer_; }

std::unique_ptr<shell::DisplayPicture> Win32Platform::CreatePicture(std::int32_t width, std::int32_t height) {
    return GdiPicture::Create(width, height);
}

void Win32Platform::CaptureScreen(shell::DisplayPicture& picture) {
    GdiPicture* target = AsGdiPicture(picture);
    if (target == nullptr || target->IsEmpty()) return;
    HWND desktop = GetDesktopWindow();
    HDC screen = GetDC(desktop);
    if (screen == nullptr) return;
    // A failed copy leaves the picture white, which is laid down only then.
    if (!BitBlt(target->DcToCover(), 0, 0, target->Width(), target->Height(), screen, 0, 0, SRCCOPY)) target->Whiten();
    ReleaseDC(desktop, screen);
}

std::unique_ptr<shell::DisplayPicture> Win32Platform::CopyPicture(const shell::DisplayPicture& source) {
    std::unique_ptr<GdiPicture> copy = GdiPicture::Create(source.Width(), source.Height());
    const GdiPicture* from = AsGdiPicture(source);
    if (from != nullptr && !copy->IsEmpty() &&
        !BitBlt(copy->DcToCover(), 0, 0, copy->Width(), copy->Height(), from->Dc(), 0, 0, SRCCOPY))
        copy->Whiten();
    return copy;
}

void Win32Platform::FillRects(shell::DisplayPicture& picture, std::span<const board::Rect> rects, board::Pixel color) {
    GdiPicture* target = AsGdiPicture(picture);
    if (target == nullptr || target->IsEmpty() || rects.empty()) return;
    HBRUSH brush = CreateSolidBrush(ToColorRef(color));
    if (brush == nullptr) ThrowOutOfResources();
    for (const board::Rect& r : rects) {
        const RECT area = ToRect(r);
        FillRect(target->Dc(), &area, brush);
    }
    DeleteObject(brush);
}

std::unique_ptr<shell::DisplayPicture> Win32Platform::UploadPicture(const board::Raster& image) {
    return GdiPicture::Upload(image);
}

void Win32Platform::CreateMainWindow(const shell::WindowSpec& window) {
    DestroyMainWindow();
    // The main window is the program's one taskbar entry (WS_EX_APPWINDOW),
    // showing the class icon. The system menu and the minimise box let the
    // taskbar minimise, restore and close it; without a caption or a border
    // neither is drawn, so a borderless window still shows no frame.
    constexpr DWORD BorderlessStyle = WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX;
    const DWORD style = window.Borderless ? BorderlessStyle : WS_OVERLAPPEDWINDOW;
    SetLastError(0);
    mainWindow_ = CreateWindowExA(WS_EX_APPWINDOW, MainWindowClass, window.Title.c_str(), style, window.Bounds.Left,
                                  window.Bounds.Top, window.Bounds.Width(), window.Bounds.Height(), nullptr, nullptr,
                                  instance_, this);
    if (mainWindow_ == nullptr) ThrowOutOfResources();
    const RECT primary = PrimaryMonitorRect();
    const RECT bounds = ToRect(window.Bounds);
    coversPrimary_ = EqualRect(&bounds, &primary) != FALSE;
    coverWhenRestored_ = false;
}

void Win32Platform::ShowMainWindow() {
    if (mainWindow_ != nullptr) ShowWindow(mainWindow_, SW_SHOWNORMAL);
}

void Win32Platform::DestroyMainWindow() {
    HWND window = mainWindow_;
    mainWindow_ = nullptr;
    marked_.clear();
    if (window != nullptr && IsWindow(window)) DestroyWindow(window);
}

void Win32Platform::Invalidate(const board::Rect& area) {
    if (mainWindow_ == nullptr || area.IsEmpty()) return;
    // A step marks two neighbouring cells: together they are one rectangle,
    // and the system hears of it once.
    if (!marked_.empty()) {
        const board::Rect& last = marked_.back();
        const board::Rect both = board::Bounds(last, area);
        if (AreaOf(both) == AreaOf(last) + AreaOf(area) - AreaOf(board::Intersect(last, area))) {
            marked_.back() = both;
            return;
        }
    }
    marked_.push_back(area);
}

void Win32Platform::PassOnMarkedAreas() {
    if (marked_.empty()) return;
    if (mainWindow_ != nullptr) {
        if (marked_.size() == 1) {
            const RECT r = ToRect(marked_.front());
            InvalidateRect(mainWindow_, &r, FALSE);
        } else if (HRGN region = CreateRectRgn(0, 0, 0, 0)) {
            for (const board::Rect& area : marked_) {
                if (HRGN part = CreateRectRgn(area.Left, area.Top, area.Right, area.Bottom)) {
                    CombineRgn(region, region, part, RGN_OR);
                    DeleteObject(part);
                }
            }
            InvalidateRgn(mainWindow_, region, FALSE);
            DeleteObject(region);
        }
    }
    marked_.clear();
}

void Win32Platform::PresentBoard(const shell::DisplayPicture& firstBoard, const shell::DisplayPicture& tile,
                                 std::span<const board::CellCopy> copies) {
    if (mainWindow_ == nullptr || copies.empty()) return;
    const GdiPicture* board = AsGdiPicture(firstBoard);
    const GdiPicture* hole = AsGdiPicture(tile);
    HDC window = paintDc_ != nullptr ? paintDc_ : GetDC(mainWindow_);
    if (window == nullptr) return;
    for (const board::CellCopy& copy : copies) {
        const GdiPicture* source = copy.FromTile ? hole : board;
        if (source == nullptr || source->IsEmpty()) continue;
        const board::Rect& r = copy.Target;
        BitBlt(window, r.Left, r.Top, r.Width(), r.Height(), source->Dc(), copy.SourceX, copy.SourceY, SRCCOPY);
    }
    if (window != paintDc_) ReleaseDC(mainWindow_, window);
}

void Win32Platform::PaintWindowBackground(std::span<const board::Rect> areas) {
    if (mainWindow_ == nullptr || areas.empty()) return;
    HDC window = paintDc_ != nullptr ? paintDc_ : GetDC(mainWindow_);
    if (window == nullptr) return;
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);  // the system's own: never deleted
    for (const board::Rect& a : areas) {
        const RECT r = ToRect(a);
        FillRect(window, &r, face);
    }
    if (window != paintDc_) ReleaseDC(mainWindow_, window);
}

shell::TimerId Win32Platform::StartTimer(std::uint32_t intervalMs) {
    if (applicationWindow_ == nullptr) return 0;
    if (++lastTimer_ == 0) ++lastTimer_;
    const shell::TimerId id = lastTimer_;
    return SetTimer(applicationWindow_, id, intervalMs, nullptr) != 0 ? id : 0;
}

void Win32Platform::StopTimer(shell::TimerId timer) {
    if (applicationWindow_ != nullptr && timer != 0) KillTimer(applicationWindow_, timer);
}

void Win32Platform::Attach(shell::PlatformEvents& events) { events_ = &events; }

void Win32Platform::RunEventLoop() {
    struct EventsScope {
        shell::PlatformEvents*& slot;
        ~EventsScope() { slot = nullptr; }
    } scope{events_};

    MSG message{};
    for (;;) {
        PassOnMarkedAreas();
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) break;
            TranslateMessage(&message);
            DispatchMessageA(&message);
        } else {
            WaitMessage();
        }
    }
}

void Win32Platform::PostQuit() { PostQuitMessage(0); }

void Win32Platform::ShowErrorBox(const std::string& title, const std::string& message) {
    PassOnMarkedAreas();  // what changed shows under the box while it waits
    HWND owner = mainWindow_ != nullptr && IsWindowVisible(mainWindow_) ? mainWindow_ : nullptr;
    MessageBoxA(owner, message.c_str(), title.c_str(), MB_ICONERROR | MB_OK);
}

LRESULT CALLBACK Win32Platform::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32Platform*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    // Nothing may unwind into the system's code that called us.
    LRESULT result = 0;
    try {
        result = self->HandleMessage(window, message, wParam, lParam);
    } catch (...) {
        self->ReportEscapedError();
    }
    // A tick served by another message loop (the error box's) marks areas too.
    self->PassOnMarkedAreas();
    return result;
}

LRESULT Win32Platform::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool isMain = window == mainWindow_;
    switch (message) {
        case WM_TIMER:
            if (window == applicationWindow_) {
                if (events_ != nullptr) events_->OnTimer(shell::TimerId(wParam));
                return 0;
            }
            break;
        case WM_PAINT:
            if (isMain) {
                Paint(window);
                return 0;
            }
            break;
        case WM_ERASEBKGND:
            if (isMain) return 1;  // the picture covers the window: erasing would only flicker
            break;
        case WM_CLOSE:
            // The program decides: it stops, destroys the window and posts the quit.
            if (events_ != nullptr) events_->OnCloseRequest();
            return 0;
        case WM_SIZE:
            if (isMain) {
                const bool minimized = wParam == SIZE_MINIMIZED;
                if (minimized != minimized_) {
                    minimized_ = minimized;
                    if (!minimized && coverWhenRestored_) CoverPrimaryMonitor();
                    if (events_ != nullptr) events_->OnMinimized(minimized);
                }
            }
            break;
        case WM_DISPLAYCHANGE:
            // A new resolution or another primary monitor: the window covers
            // the primary monitor at its new size. The board keeps its one
            // picture, 1:1 from the top left; beyond it the window paints
            // its background.
            if (isMain) CoverPrimaryMonitor();
            break;
        case WM_DPICHANGED:
            // The rectangle Windows suggests is the window's size scaled by
            // the new scale over the old, right for a window laid out in
            // logical units. This one covers the primary monitor in its
            // pixels at any scale, with the board 1:1: only a suggestion
            // that still is the monitor's rectangle would do, and that is
            // where the window is put.
            if (isMain) {
                CoverPrimaryMonitor();
                return 0;
            }
            break;
        case WM_NCDESTROY:
            if (isMain) mainWindow_ = nullptr;
            if (window == applicationWindow_) applicationWindow_ = nullptr;
            break;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void Win32Platform::ReadPaintAreas(HDC dc, std::vector<board::Rect>& areas) {
    // The paint DC's system region is the update region BeginPaint took,
    // less what is hidden, in screen coordinates: read in the program, it
    // spares asking the system for the update region before BeginPaint.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    if (region == nullptr) return;
    POINT origin{};
    if (GetRandomRgn(dc, region, SYSRGN) == 1 && GetDCOrgEx(dc, &origin)) {
        const DWORD size = GetRegionData(region, 0, nullptr);
        if (size >= sizeof(RGNDATAHEADER)) {
            regionData_.resize(size);
            auto* data = reinterpret_cast<RGNDATA*>(regionData_.data());
            if (GetRegionData(region, size, data) == size) {
                const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
                for (DWORD i = 0; i < data->rdh.nCount; ++i)
                    areas.push_back({rects[i].left - origin.x, rects[i].top - origin.y, rects[i].right - origin.x,
                                     rects[i].bottom - origin.y});
            }
        }
    }
    DeleteObject(region);
}

void Win32Platform::Paint(HWND window) {
    // The update region's own rectangles, not their bounding box: areas
    // marked apart repaint those areas and nothing between.
    // Held here, not in the platform: an error box opened inside OnPaint
    // serves paints of its own meanwhile.
    std::vector<board::Rect> areas;
    PaintScope paint(window, paintDc_);
    if (events_ == nullptr) return;
    ReadPaintAreas(paintDc_, areas);
    const RECT& r = paint.Area();
    if (areas.empty() && r.left < r.right && r.top < r.bottom) areas.push_back({r.left, r.top, r.right, r.bottom});
    if (!areas.empty()) events_->OnPaint(areas);
}

void Win32Platform::CoverPrimaryMonitor() {
    if (mainWindow_ == nullptr || !coversPrimary_) return;
    if (IsIconic(mainWindow_)) {
        coverWhenRestored_ = true;  // moving it now would move its icon, and the restore would undo it
        return;
    }
    coverWhenRestored_ = false;
    const RECT r = PrimaryMonitorRect();
    SetWindowPos(mainWindow_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    // The system may have resized the window itself before telling of the
    // change, so that nothing moves here: all of it is painted again.
    RedrawWindow(mainWindow_, nullptr, nullptr, RDW_INVALIDATE);
}

void Win32Platform::ReportEscapedError() {
    try {
        if (const auto message = shell::MessageOfCurrentException())
            ShowErrorBox(GetApplicationTitle(), shell::ErrorBoxText(*message));
    } catch (...) {}
}

}  // namespace win32
