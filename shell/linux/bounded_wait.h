// The one way the Linux backends wait: for descriptors, until a deadline,
// while the close signals stay heard. The event loop, the capture's waits
// and the connection's first round trips all wait through it.
#pragma once

#include <poll.h>

#include <chrono>
#include <span>

#include "shell/linux/close_signals.h"

namespace linux_desktop {

using Deadline = std::chrono::steady_clock::time_point;
// No deadline: the wait lasts until a descriptor or a close signal ends it.
inline constexpr Deadline NoDeadline = Deadline::max();

enum class Waited {
    Ready,     // a descriptor of the wait has its `revents`
    Deadline,  // the deadline came first
    Close,     // a close signal arrived (and was taken)
    Failed,    // poll failed: errno says why
};

// Waits until one of `fds` is ready, `deadline` passes or one of `close`'s
// signals arrives (`close` may be null, or have no descriptor: then only
// the others end the wait). Sets every descriptor's `revents`, whatever
// the answer, so that a caller that prepared a read can finish or cancel
// it. A close signal wins over the descriptors that woke with it; a
// deadline already past still lets the descriptors answer once. An
// interrupted poll is waited again.
Waited WaitFor(std::span<pollfd> fds, Deadline deadline, CloseSignals* close);

}  // namespace linux_desktop
