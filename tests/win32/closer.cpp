// jumbrel_closer: another program asking the window titled "Jumbrel" to
// close, the way any Windows program would: a WM_CLOSE posted to it.
// Exit code 0 when the message went to such a window, 1 when none showed up.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

// The visible top-level window with exactly this title. FindWindow would do,
// but it ignores case and would also take the hidden window titled after the
// executable ("jumbrel").
BOOL CALLBACK TakeIfJumbrel(HWND window, LPARAM found) {
    char title[32] = {};
    GetWindowTextA(window, title, sizeof title);
    if (IsWindowVisible(window) && std::strcmp(title, "Jumbrel") == 0) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

int main() {
    constexpr int Attempts = 50;
    constexpr DWORD PauseMs = 100;
    for (int i = 0; i < Attempts; ++i) {
        HWND window = nullptr;
        EnumWindows(TakeIfJumbrel, reinterpret_cast<LPARAM>(&window));
        if (window != nullptr && PostMessageA(window, WM_CLOSE, 0, 0)) return 0;
        Sleep(PauseMs);
    }
    std::fprintf(stderr, "jumbrel_closer: no window titled \"Jumbrel\"\n");
    return 1;
}
