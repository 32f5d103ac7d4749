#include "shell/linux/bounded_wait.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

namespace linux_desktop {

namespace {

// The poll's timeout in whole milliseconds, rounded up so that a wake-up
// never comes before the deadline; -1 for none.
int TimeoutMs(Deadline deadline) {
    if (deadline == NoDeadline) return -1;
    const auto now = std::chrono::steady_clock::now();
    if (deadline <= now) return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return int(std::min<decltype(left)>(left, INT_MAX));
}

// Most waits are for one or two descriptors and the close signals; the event
// loop adds its timers. Those fit here, so that a wait allocates nothing.
constexpr std::size_t LocalFds = 16;

}  // namespace

Waited WaitFor(std::span<pollfd> fds, Deadline deadline, CloseSignals* close) {
    const int signalFd = close != nullptr ? close->Fd() : -1;
    const std::size_t count = fds.size() + (signalFd >= 0 ? 1 : 0);
    pollfd local[LocalFds];
    std::vector<pollfd> more;
    pollfd* all = local;
    if (count > LocalFds) {
        more.resize(count);
        all = more.data();
    }
    std::copy(fds.begin(), fds.end(), all);
    if (signalFd >= 0) all[fds.size()] = {signalFd, POLLIN, 0};
    for (;;) {
        const int timeoutMs = TimeoutMs(deadline);
        for (std::size_t i = 0; i < count; ++i) all[i].revents = 0;
        const int ready = poll(all, nfds_t(count), timeoutMs);
        for (std::size_t i = 0; i < fds.size(); ++i) fds[i].revents = all[i].revents;
        if (ready < 0) {
            if (errno == EINTR) continue;
            return Waited::Failed;
        }
        // A signal already taken by another reader leaves nothing: the wait goes on.
        bool signalled = false;
        if (signalFd >= 0 && all[fds.size()].revents != 0) signalled = close->Take();
        if (signalled) return Waited::Close;
        for (const pollfd& fd : fds)
            if (fd.revents != 0) return Waited::Ready;
        if (timeoutMs == 0 || (deadline != NoDeadline && std::chrono::steady_clock::now() >= deadline))
            return Waited::Deadline;
    }
}

}  // namespace linux_desktop
