/*
 * Keeps each running timer as a kernel timerfd in a map keyed by id. A poll loop takes the
 * descriptors and matching ids from AppendPollFds, then asks TakeExpirations whether a timer
 * really ticked. Erasing an entry closes its descriptor.
 */
#include "shell/linux/periodic_timers.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "shell/stderr_line.h"

namespace linux_desktop {

namespace {

constexpr long NanosecondsPerMillisecond = 1000000;

}  // namespace

shell::TimerId PeriodicTimers::Start(std::uint32_t intervalMs) {
    // A zero first expiry would leave a timerfd disarmed, so it would never tick.
    if (intervalMs == 0) return 0;
    UniqueFd fd(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!fd) {
        shell::WriteStderrLine(backend_, "cannot create a timer", shell::ErrnoText(errno));
        return 0;
    }
    // 1500 ms becomes 1 s and 500000000 ns, as the nanosecond part must stay below one second.
    const timespec period{time_t(intervalMs / 1000), long(intervalMs % 1000) * NanosecondsPerMillisecond};
    const itimerspec schedule{period, period};
    if (timerfd_settime(fd.Get(), 0, &schedule, nullptr) != 0) {
        shell::WriteStderrLine(backend_, "cannot arm a timer", shell::ErrnoText(errno));
        return 0;
    }
    // 0 means no timer, so the counter skips it after wrapping round.
    if (next_ == 0) ++next_;
    const shell::TimerId id = next_++;
    timers_[id] = std::move(fd);
    return id;
}

void PeriodicTimers::Stop(shell::TimerId timer) {
    const auto it = timers_.find(timer);
    if (it == timers_.end()) return;
    timers_.erase(it);
}

void PeriodicTimers::AppendPollFds(std::vector<pollfd>& fds, std::vector<shell::TimerId>& ids) const {
    for (const auto& [id, fd] : timers_) {
        fds.push_back({fd.Get(), POLLIN, 0});
        ids.push_back(id);
    }
}

bool PeriodicTimers::TakeExpirations(shell::TimerId timer) {
    const auto it = timers_.find(timer);
    if (it == timers_.end()) return false;
    std::uint64_t expirations = 0;
    // The descriptor is non-blocking: with nothing due, the read fails at once and the answer is
    // false.
    return read(it->second.Get(), &expirations, sizeof expirations) == ssize_t(sizeof expirations) && expirations > 0;
}

}  // namespace linux_desktop
