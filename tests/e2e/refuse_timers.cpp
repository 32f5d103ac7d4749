// Preloaded into jumbrel by the end-to-end tests to refuse chosen timers, as
// a system out of timers would: REFUSE_TIMERFD_CALLS lists which calls of
// timerfd_create fail, counted from 1 ("1" is the timer armed while the form
// loads, "2" the 10 ms timer that drives the walk).
#include <dlfcn.h>
#include <sys/timerfd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int timerfd_create(int clockid, int flags) {
    static int calls = 0;
    ++calls;
    if (const char* refused = std::getenv("REFUSE_TIMERFD_CALLS")) {
        std::istringstream list(refused);
        for (std::string call; std::getline(list, call, ',');)
            if (call == std::to_string(calls)) {
                errno = EMFILE;
                return -1;
            }
    }
    using TimerfdCreate = int (*)(int, int);
    static const auto real = reinterpret_cast<TimerfdCreate>(dlsym(RTLD_NEXT, "timerfd_create"));
    return real(clockid, flags);
}
