// refuse_main_window.dll: a system-wide CBT hook that vetoes the creation of
// every window of the program's main window class, as a system may refuse a
// window (a policy, a security product, exhausted resources). Installed by
// jumbrel_refused; the system loads it into the program's process.
#include <windows.h>

#include <cstring>

extern "C" __declspec(dllexport) LRESULT CALLBACK RefuseMainWindow(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        char name[32] = {};
        GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
        if (std::strcmp(name, "TJumbrel") == 0) return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
