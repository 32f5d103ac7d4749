// What a Linux backend's platform hands straight to the event loop: the
// timers, the damage, running and quitting. The backend plugs its display
// in as the loop's DisplaySource and keeps the rest of the seam.
#pragma once

#include <string_view>

#include "shell/linux/event_loop.h"
#include "shell/platform.h"

namespace linux_desktop {

class LoopPlatform : public shell::Platform {
public:
    shell::TimerId StartTimer(std::uint32_t intervalMs) override { return loop_.StartTimer(intervalMs); }
    void StopTimer(shell::TimerId timer) override { loop_.StopTimer(timer); }
    void Invalidate(const board::Rect& area) override { loop_.Invalidate(area); }
    void Attach(shell::PlatformEvents& events) override { loop_.Attach(events); }
    void RunEventLoop() override { loop_.Run(); }
    void PostQuit() override { loop_.PostQuit(); }

protected:
    // `display` is the backend's, a base of it constructed before this one.
    LoopPlatform(DisplaySource& display, std::string_view backend) : loop_(display, backend) {}

    EventLoop loop_;
};

}  // namespace linux_desktop
