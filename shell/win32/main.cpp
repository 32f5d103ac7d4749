// jumbrel.exe: the program on the Win32 platform.
#include <windows.h>

#include <exception>

#include "shell/application.h"
#include "shell/errors.h"
#include "shell/win32/win32_platform.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    win32::Win32Platform platform(instance);
    int exitCode = 1;
    try {
        exitCode = shell::RunJumbrel(platform);
    } catch (...) {
        // The last resort: whatever left the program ends it, after a box.
        // The application object is gone by now, so a tick, paint or close
        // arriving through the box's own message loop must not reach it.
        platform.Detach();
        if (const auto message = shell::MessageOfCurrentException())
            platform.ShowErrorBox(platform.GetApplicationTitle(), shell::ErrorBoxText(*message));
        return 1;
    }
    platform.Detach();  // the windows still go with the platform, reporting to no one
    return exitCode;
}
