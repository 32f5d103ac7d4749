// jumbrel_window: another program looking at the window titled "Jumbrel"
// the way any Windows program would.
//   jumbrel_window close   posts WM_CLOSE to it; exit code 0 when it went
//   jumbrel_window state   prints "minimized" or "normal"; exit code 0
// Exit code 1 when no such window showed up within five seconds, 2 on a
// wrong argument.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// The visible top-level window with exactly this title. FindWindow would do,
// but it ignores case and would also take the hidden window titled after the
// executable ("jumbrel"). A minimised window stays visible.
BOOL CALLBACK TakeIfJumbrel(HWND window, LPARAM found) {
    char title[32] = {};
    GetWindowTextA(window, title, sizeof title);
    if (IsWindowVisible(window) && std::strcmp(title, "Jumbrel") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindJumbrel() {
    constexpr int Attempts = 50;
    constexpr DWORD PauseMs = 100;
    for (int i = 0; i < Attempts; ++i) {
        HWND window = nullptr;
        EnumWindows(TakeIfJumbrel, reinterpret_cast<LPARAM>(&window));
        if (window != nullptr) return window;
        Sleep(PauseMs);
    }
    std::fprintf(stderr, "jumbrel_window: no window titled \"Jumbrel\"\n");
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const bool close = argc == 2 && std::strcmp(argv[1], "close") == 0;
    const bool state = argc == 2 && std::strcmp(argv[1], "state") == 0;
    if (!close && !state) {
        std::fprintf(stderr, "usage: jumbrel_window close|state\n");
        return 2;
    }
    HWND window = FindJumbrel();
    if (window == nullptr) return 1;
    if (close) return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
    std::printf("%s\n", IsIconic(window) ? "minimized" : "normal");
    return 0;
}
