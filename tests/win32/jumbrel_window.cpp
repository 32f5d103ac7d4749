// jumbrel_window: another program looking at the program's windows the way
// any Windows program would.
//   jumbrel_window close   posts WM_CLOSE to the window titled "Jumbrel"
//   jumbrel_window state   prints "minimized" or "normal" for that window
//   jumbrel_window box     prints the text of the error box titled "jumbrel"
//                          and presses its OK button
// Exit code 0 when done, 1 when no such window showed up within five
// seconds, 2 on a wrong argument.
#include <windows.h>

#include <cstdio>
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

}  // namespace

int main(int argc, char** argv) {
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
    if (!close && std::strcmp(mode, "state") != 0) {
        std::fprintf(stderr, "usage: jumbrel_window close|state|box\n");
        return 2;
    }
    HWND window = Find("Jumbrel", nullptr);
    if (window == nullptr) return 1;
    if (close) return PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
    std::printf("%s\n", IsIconic(window) ? "minimized" : "normal");
    return 0;
}
