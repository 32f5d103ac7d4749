// jumbrel_refused: runs a program while the system refuses to create its main
// window (refuse_main_window.dll hooked into every process), and ends with
// that program's exit code.
//   jumbrel_refused PROGRAM.exe
// Exit code 100 when the hook or the program could not be started.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    constexpr int SetUpFailed = 100;
    if (argc != 2) {
        std::fprintf(stderr, "usage: jumbrel_refused PROGRAM.exe\n");
        return SetUpFailed;
    }
    HMODULE dll = LoadLibraryA("refuse_main_window.dll");
    // Through void*: the looked-up address has no type of its own.
    FARPROC address = dll != nullptr ? GetProcAddress(dll, "RefuseMainWindow") : nullptr;
    auto* hook = reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(address));
    HHOOK installed = hook != nullptr ? SetWindowsHookExA(WH_CBT, hook, dll, 0) : nullptr;
    if (installed == nullptr) {
        std::fprintf(stderr, "jumbrel_refused: cannot install the hook (error %lu)\n", GetLastError());
        return SetUpFailed;
    }
    std::string command = std::string("\"") + argv[1] + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "jumbrel_refused: cannot start %s (error %lu)\n", argv[1], GetLastError());
        UnhookWindowsHookEx(installed);
        return SetUpFailed;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = SetUpFailed;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    UnhookWindowsHookEx(installed);
    return int(exitCode);
}
