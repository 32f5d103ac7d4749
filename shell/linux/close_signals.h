// The close signals (SIGTERM, SIGINT, SIGHUP) as a signalfd: a descriptor a
// Linux backend's event loop polls beside its display connection.
#pragma once

#include <string_view>

#include "shell/linux/unique_fd.h"

namespace linux_desktop {

// The close signals, blocked and read through a descriptor so that they
// arrive through the event loop like any other close request.
class CloseSignals {
public:
    // `backend` names the backend in the stderr line of a failed set-up.
    explicit CloseSignals(std::string_view backend);
    CloseSignals(const CloseSignals&) = delete;
    CloseSignals& operator=(const CloseSignals&) = delete;

    // -1 when the system gave no signalfd (the cause is on stderr); the
    // signals then keep their default action.
    int Fd() const { return fd_.Get(); }
    // Empties the descriptor; true when a close signal had arrived.
    bool Take();

private:
    UniqueFd fd_;
};

}  // namespace linux_desktop
