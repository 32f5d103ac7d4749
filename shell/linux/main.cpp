// jumbrel on a Linux desktop: on the Wayland compositor when one answers
// (WAYLAND_DISPLAY, or the default socket), else on the X display DISPLAY
// names; build that platform and run the program.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "shell/application.h"
#include "shell/errors.h"
#include "shell/linux/close_signals.h"
#include "shell/stderr_line.h"
#include "shell/wayland/connection.h"
#include "shell/wayland/wayland_platform.h"
#include "shell/x11/open_display.h"
#include "shell/x11/x11_platform.h"

namespace {

// Desktop launchers may start a program with a standard descriptor closed.
// The next descriptor opened would take its number: the display's socket
// in place of stderr would get the program's stderr lines as requests. Each
// closed one gets /dev/null instead, at its own number, as open() takes the
// lowest free one.
void OpenClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

std::terminate_handler runtimeTerminate = nullptr;
std::string outOfMemoryLine;  // made in main, while there is memory to make it

// At the edge of the address space even the exception for a failed
// allocation may find no memory (the runtime's reserve for that is itself
// allocated at start), and the runtime then terminates with no exception
// active. That, and a bad_alloc that reached a destructor or another place
// it may not leave, end as every other lack of memory does. The line was
// made at start: there is no memory to make it now.
[[noreturn]] void OnTerminate() {
    bool outOfMemory = std::current_exception() == nullptr;
    if (!outOfMemory) {
        try {
            throw;
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (...) {}
    }
    if (outOfMemory) {
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, outOfMemoryLine.data(), outOfMemoryLine.size());
        _exit(1);
    }
    if (runtimeTerminate != nullptr) runtimeTerminate();
    std::abort();
}

// Runs the program; what escapes it ends the process with exit code 1 and
// one line on stderr under `backend`'s name: the lost display, or, as the
// last resort with no platform left to show a box, the text the box would
// have shown.
template <typename Run>
int Guarded(std::string_view backend, Run run) {
    try {
        return run();
    } catch (const shell::EDisplayLost& e) {
        shell::WriteStderrLine(backend, e.what());
        return 1;
    } catch (...) {
        if (const auto message = shell::MessageOfCurrentException()) shell::WriteStderrLine(backend, *message);
        return 1;
    }
}

// How long the display may take to answer the connection's first round
// trips, as long as the capture may take.
constexpr auto ConnectTime = std::chrono::seconds(10);

int RunOnWayland(wl_display* display) {
    return Guarded(wayland::Backend, [display] {
        std::unique_ptr<wayland::Connection> connection;
        {
            // Heard while connecting; the event loop reads them on its own.
            linux_desktop::CloseSignals signals(wayland::Backend);
            connection = std::make_unique<wayland::Connection>(
                display, wayland::DisplayName(),
                wayland::ConnectWait{std::chrono::steady_clock::now() + ConnectTime, &signals});
        }
        if (connection->CloseRequested()) return 0;
        // Without these not even an error box could be shown: the one line
        // on stderr is all the user gets.
        if (const std::string missing = wayland::MissingGlobal(connection->Global()); !missing.empty()) {
            shell::WriteStderrLine(wayland::Backend, missing);
            return 1;
        }
        wayland::WaylandPlatform platform(std::move(connection));
        return shell::RunJumbrel(platform);
    });
}

int RunOnX11() {
    const char* variable = std::getenv("DISPLAY");
    const std::string name = variable != nullptr ? variable : "";
    return Guarded(x11::Backend, [&] {
        x11::OpenedDisplay opened;
        {
            // Blocked before the connecting thread starts, so that it has
            // them blocked too; the event loop reads them on its own.
            linux_desktop::CloseSignals signals(x11::Backend);
            opened = x11::OpenDisplay(name, std::chrono::steady_clock::now() + ConnectTime, signals);
        }
        if (opened.CloseRequested) return 0;
        if (!opened.Opened) {
            // There is no display to show an error box on.
            if (opened.TimedOut) shell::WriteStderrLine(x11::Backend, opened.Failure);
            else shell::WriteStderrLine(x11::Backend, "cannot open display \"" + name + "\"", opened.Failure);
            return 1;
        }
        x11::X11Platform platform(std::move(opened.Opened));
        return shell::RunJumbrel(platform);
    });
}

}  // namespace

int main() {
    outOfMemoryLine = shell::StderrLine("jumbrel", "Out of system resources.") + "\n";
    runtimeTerminate = std::set_terminate(OnTerminate);
    OpenClosedStandardDescriptors();
    // A stderr line to a pipe nobody reads fails with EPIPE instead of
    // ending the program before its error box; a buffer longer than the
    // file-size limit allows fails with EFBIG, and the box says so.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    if (wl_display* display = wayland::ConnectQuietly()) return RunOnWayland(display);
    return RunOnX11();
}
