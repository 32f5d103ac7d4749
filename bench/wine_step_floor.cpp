// The floor of a step under Wine: a bare Win32 program that does what a
// step of the walk must, and nothing else. It takes the screen into a memory
// bitmap once, covers the screen with a popup window of its own device
// context, and every 10 ms copies one cell of the picture and the tile's cell
// into the window: the same two BitBlts a step of the program makes, with no
// repaint through WM_PAINT. bench/wine_step runs it by turns with
// jumbrel.exe and reports the program's CPU over this one's.
//
//   wine_step_floor.exe        (ends on WM_CLOSE)
#include <windows.h>

namespace {

constexpr int GridCount = 8;
constexpr UINT StepMs = 10;
constexpr UINT_PTR StepTimer = 1;

struct Floor {
    HDC Picture = nullptr;  // the screen as it was taken
    HDC Window = nullptr;   // the window's own, kept: CS_OWNDC
    int Width = 0, Height = 0;
    int CellWidth = 0, CellHeight = 0;
    int HoleCol = 0, HoleRow = 0;
    int Direction = 1;
};

Floor app;

// The hole walks along the first row and back: a cell of the picture goes
// where the hole was, the tile (here the picture's first cell) where it is.
void Step() {
    const int oldCol = app.HoleCol;
    if (app.HoleCol + app.Direction < 0 || app.HoleCol + app.Direction >= GridCount) app.Direction = -app.Direction;
    app.HoleCol += app.Direction;
    const int w = app.CellWidth, h = app.CellHeight, y = app.HoleRow * h;
    BitBlt(app.Window, oldCol * w, y, w, h, app.Picture, app.HoleCol * w, y, SRCCOPY);
    BitBlt(app.Window, app.HoleCol * w, y, w, h, app.Picture, 0, 0, SRCCOPY);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            if (wParam == StepTimer) Step();
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            BitBlt(dc, 0, 0, app.Width, app.Height, app.Picture, 0, 0, SRCCOPY);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_ERASEBKGND: return 1;
        case WM_DESTROY: PostQuitMessage(0); return 0;
        default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    SetProcessDPIAware();
    app.Width = GetSystemMetrics(SM_CXSCREEN);
    app.Height = GetSystemMetrics(SM_CYSCREEN);
    app.CellWidth = app.Width / GridCount;
    app.CellHeight = app.Height / GridCount;
    HDC screen = GetDC(nullptr);
    app.Picture = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, app.Width, app.Height);
    if (app.Picture == nullptr || bitmap == nullptr) return 2;
    SelectObject(app.Picture, bitmap);
    BitBlt(app.Picture, 0, 0, app.Width, app.Height, screen, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, screen);

    WNDCLASSA windowClass{};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = "wine_step_floor";
    if (RegisterClassA(&windowClass) == 0) return 2;
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "wine_step_floor", WS_POPUP | WS_VISIBLE, 0, 0,
                                  app.Width, app.Height, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 2;
    app.Window = GetDC(window);
    if (SetTimer(window, StepTimer, StepMs, nullptr) == 0) return 2;
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}
