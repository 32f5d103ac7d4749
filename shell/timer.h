// The timer component: asks the platform for a periodic timer whenever it is
// enabled, has an interval and a handler, and calls the handler on each tick.
#pragma once

#include <cstdint>

#include "shell/components.h"
#include "shell/platform.h"

namespace shell {

class TApplication;

class TTimer : public TComponent {
public:
    TTimer(TComponent* owner, TApplication& application);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    std::uint32_t Interval() const { return interval_; }
    const TNotifyEvent& OnTimer() const { return onTimer_; }
    bool IsRunning() const { return timer_ != 0; }

    // Each of these re-arms the timer when the value changes: the running
    // timer stops and, if the timer is now enabled with an interval and a
    // handler, a new one is asked for. A refusal raises EOutOfResources.
    void SetEnabled(bool enabled);
    void SetInterval(std::uint32_t intervalMs);
    void SetOnTimer(const TNotifyEvent& handler);

    void SetStoredProperty(const std::string& name, const StoredValue& value) override;
    std::int32_t DesignLeft = 0;  // its place in the form designer; no effect when running

    // A tick of this timer's platform timer: calls the handler, and hands an
    // escaping error to the application; the timer goes on.
    void Tick();

private:
    void UpdateTimer();
    void Stop();

    TApplication& application_;
    bool enabled_ = true;
    std::uint32_t interval_ = 1000;
    TNotifyEvent onTimer_;
    TimerId timer_ = 0;
};

}  // namespace shell
