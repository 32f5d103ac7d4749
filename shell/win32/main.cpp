// jumbrel.exe: the program on the Win32 platform.
#include <windows.h>

#include <exception>

#include "shell/application.h"
#include "shell/win32/win32_platform.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    win32::Win32Platform platform(instance);
    try {
        return shell::RunJumbrel(platform);
    } catch (const std::exception& e) {
        // The last resort: whatever left the program ends it, after a box.
        platform.ShowErrorBox(platform.GetApplicationTitle(), shell::ErrorBoxText(e.what()));
        return 1;
    }
}
