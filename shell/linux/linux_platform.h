// What the two Linux platforms do alike: the clock, the title, the images
// and the FreeType text, and all they hand straight to the event loop (the
// timers, the damage, running and quitting). A backend plugs its display in
// as the loop's DisplaySource and keeps the rest of the seam.
#pragma once

#include <string>
#include <string_view>

#include "shell/linux/event_loop.h"
#include "shell/linux/freetype_renderer.h"
#include "shell/platform.h"

namespace linux_desktop {

class LinuxPlatform : public shell::Platform {
public:
    board::UtcTimeOfDay GetUtcTimeOfDay() override;
    std::string GetApplicationTitle() override;
    board::Raster CreateImage(std::int32_t width, std::int32_t height) override;
    board::TextRenderer& GetTextRenderer() override { return font_; }

    shell::TimerId StartTimer(std::uint32_t intervalMs) override { return loop_.StartTimer(intervalMs); }
    void StopTimer(shell::TimerId timer) override { loop_.StopTimer(timer); }
    void Invalidate(const board::Rect& area) override { loop_.Invalidate(area); }
    void Attach(shell::PlatformEvents& events) override { loop_.Attach(events); }
    void RunEventLoop() override { loop_.Run(); }
    void PostQuit() override { loop_.PostQuit(); }

protected:
    // `display` is the backend's, a base of it constructed before this one.
    LinuxPlatform(DisplaySource& display, std::string_view backend) : loop_(display, backend) {}

    FreeTypeRenderer font_;
    EventLoop loop_;
};

}  // namespace linux_desktop
