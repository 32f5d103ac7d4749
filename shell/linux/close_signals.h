// The close signals (SIGTERM, SIGINT, SIGHUP) as a signalfd: a descriptor a
// Linux backend's event loop polls beside its display connection.
#pragma once

namespace linux_desktop {

// The close signals, blocked and read through a descriptor so that they
// arrive through the event loop like any other close request.
class CloseSignals {
public:
    CloseSignals();
    ~CloseSignals();
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

    // -1 when the system gave no signalfd; the signals then keep their default action.
    int Fd() const { return fd_; }
    // Empties the descriptor; true when a close signal had arrived.
    bool Take();

private:
    int fd_ = -1;
};

}  // namespace linux_desktop
