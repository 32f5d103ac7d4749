// Periodic timers as timerfds: descriptors a Linux backend's event loop
// polls beside its display connection. Nothing here knows the display.
#pragma once

#include <poll.h>

#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "shell/linux/unique_fd.h"
#include "shell/platform.h"

namespace linux_desktop {

class PeriodicTimers {
public:
    // `backend` names the backend in the stderr line of a refused timer.
    explicit PeriodicTimers(std::string_view backend) : backend_(backend) {}
    PeriodicTimers(const PeriodicTimers&) = delete;
    PeriodicTimers& operator=(const PeriodicTimers&) = delete;

    // A timer of `intervalMs` milliseconds; 0 when the system refuses one,
    // whose reason goes to stderr: the program tells of it in its own words.
    shell::TimerId Start(std::uint32_t intervalMs);
    void Stop(shell::TimerId timer);

    // Appends one pollfd per timer to `fds` and its id to `ids`.
    void AppendPollFds(std::vector<pollfd>& fds, std::vector<shell::TimerId>& ids) const;
    // Reads the timer's expirations: true when it is still running and fell
    // due at least once since the last read. Expirations that piled up while
    // the program was busy are taken together, as one tick.
    bool TakeExpirations(shell::TimerId timer);

private:
    std::string_view backend_;
    std::map<shell::TimerId, UniqueFd> timers_;  // id -> timerfd
    shell::TimerId next_ = 1;
};

}  // namespace linux_desktop
