/*
 * Blocks the three close signals and makes them readable through a descriptor, so that they wait
 * to be drained instead of ending the process.
 */
#include "shell/linux/close_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

#include "shell/stderr_line.h"

namespace linux_desktop {

namespace {

sigset_t CloseSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

CloseSignals::CloseSignals(std::string_view backend) {
    const sigset_t signals = CloseSignalSet();
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) {
        shell::WriteStderrLine(backend, "cannot block the close signals", shell::ErrnoText(errno));
        return;
    }
    // Blocking came first, as an unblocked signal would still take its default action.
    fd_.Reset(signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!fd_) {
        shell::WriteStderrLine(backend, "cannot read the close signals through a signalfd", shell::ErrnoText(errno));
        // With no descriptor to read them from, blocked signals would stay pending unnoticed, so
        // they are let through again.
        sigprocmask(SIG_UNBLOCK, &signals, nullptr);
    }
}

// Reads until the non-blocking descriptor runs dry, so several waiting signals count as one
// request.
bool CloseSignals::Take() {
    if (!fd_) return false;
    signalfd_siginfo info{};
    bool any = false;
    while (read(fd_.Get(), &info, sizeof info) == ssize_t(sizeof info)) any = true;
    return any;
}

}  // namespace linux_desktop
