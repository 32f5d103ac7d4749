#include "shell/linux/close_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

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

CloseSignals::CloseSignals() {
    const sigset_t signals = CloseSignalSet();
    if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) return;
    fd_ = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) sigprocmask(SIG_UNBLOCK, &signals, nullptr);
}

CloseSignals::~CloseSignals() {
    if (fd_ >= 0) close(fd_);
}

bool CloseSignals::Take() {
    if (fd_ < 0) return false;
    signalfd_siginfo info{};
    bool any = false;
    while (read(fd_, &info, sizeof info) == ssize_t(sizeof info)) any = true;
    return any;
}

}  // namespace linux_desktop
