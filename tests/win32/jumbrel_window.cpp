// jumbrel_window: another program looking at the program's windows the way
// any Windows program would.
//   jumbrel_window close   posts WM_CLOSE to the window titled "Jumbrel"
//   jumbrel_window state   prints "minimized" or "normal" for that window
//   jumbrel_window box     prints the text of the error box titled "jumbrel"
//                          and presses its OK button
//   jumbrel_window rect    prints the window's rectangle as Windows has it, "X,Y WxH"
//   jumbrel_window resolution W H  sets the main display to W x H pixels,
//                          as the display settings do; no window is needed
//   jumbrel_window awareness  prints the window's DPI awareness:
//                          "per-monitor-v2", "per-monitor", "system" or "unaware"
// Exit code 0 when done, 1 when no such window showed up within five
// seconds, 2 on a wrong argument.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Wanted {
    const char* Title;
    const char* Class;  // nullptr: any
    HWND Found = nullptr;
};

// The visible top-level window with exactly this title. FindWindow would do,
// but it ignores case, so "Jumbrel" would also find the hidden window and the
// error box titled after the executable ("jumbrel"). A minimised window
// stays visible.
BOOL CALLBACK TakeIfWanted(HWND window, LPARAM param) {
    auto* wanted = reinterpret_cast<Wanted*>(param);
    char title[32] = {}, name[32] = {};
    GetWindowTextA(window, title, sizeof title);
    GetClassNameA(window, name, sizeof name);
    if (IsWindowVisible(window) && std::strcmp(title, wanted->Title) == 0 &&
        (wanted->Class == nullptr || std::strcmp(name, wanted->Class) == 0)) {
        wanted->Found = window;
        return FALSE;
    }
    return TRUE;
}

HWND Find(const char* title, const char* className) {
    constexpr int Attempts = 50;
    constexpr DWORD PauseMs = 100;
    for (int i = 0; i < Attempts; ++i) {
        Wanted wanted{title, className};
        EnumWindows(TakeIfWanted, reinterpret_cast<LPARAM>(&wanted));
        if (wanted.Found != nullptr) return wanted.Found;
        Sleep(PauseMs);
    }
    std::fprintf(stderr, "jumbrel_window: no window titled \"%s\"\n", title);
    return nullptr;
}

const char* AwarenessOf(HWND window) {
    const DPI_AWARENESS_CONTEXT context = GetWindowDpiAwarenessContext(window);
    if (AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) return "per-monitor-v2";
    switch (GetAwarenessFromDpiAwarenessContext(context)) {
        case DPI_AWARENESS_PER_MONITOR_AWARE: return "per-monitor";
        case DPI_AWARENESS_SYSTEM_AWARE: return "system";
        case DPI_AWARENESS_UNAWARE: return "unaware";
        default: return "invalid";
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "resolution") == 0) {
        DEVMODEA mode{};
        mode.dmSize = sizeof(mode);
        mode.dmPelsWidth = DWORD(std::atoi(argv[2]));
        mode.dmPelsHeight = DWORD(std::atoi(argv[3]));
        mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
        const LONG result = ChangeDisplaySettingsExA(nullptr, &mode, nullptr, 0, nullptr);
        if (result != DISP_CHANGE_SUCCESSFUL)
            std::fprintf(stderr, "jumbrel_window: ChangeDisplaySettingsEx gave %ld\n", result);
        return result == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
    }
    const char* mode = argc == 2 ? argv[1] : "";
    if (std::strcmp(mode, "box") == 0) {
        constexpr const char* DialogClass = "#32770";
        constexpr int MessageBoxTextId = 0xFFFF;  // the static control holding a message box's text
        HWND box = Find("jumbrel", DialogClass);
        if (box == nullptr) return 1;
        char text[256] = {};
        GetDlgItemTextA(box, MessageBoxTextId, text, sizeof text);
        std::printf("%s\n", text);
        return PostMessageA(box, WM_COMMAND, IDOK, 0) ? 0 : 1;
    }
    const bool close = std::strcmp(mode, "close") == 0;
    const bool awareness = std::strcmp(mode, "awareness") == 0;
    const bool rect = std::strcmp(mode, "rect") == 0;
    if (!close && !awareness && !rect && std::strcmp(mode, "state") != 0) {
        std::fprintf(stderr, "usage: jumbrel_window close|state|box|rect|awareness\n");
        return 2;
    }
    HWND window = Find("Jumbrel", nullptr);
    if (window == nullptr) return 1;
    if (close) return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
    if (rect) {
        RECT r{};
        GetWindowRect(window, &r);
        std::printf("%ld,%ld %ldx%ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
        return 0;
    }
    if (awareness) {
        std::printf("%s\n", AwarenessOf(window));
        return 0;
    }
    std::printf("%s\n", IsIconic(window) ? "minimized" : "normal");
    return 0;
}
