/*
 * Keeps at most one platform timer running, matched to the current settings. A setter ignores an
 * unchanged value, otherwise stores it and calls UpdateTimer, which stops the old timer before
 * asking for a new one. Timer settings loaded as stored properties go through the same setters.
 */
#include "shell/timer.h"

#include "shell/application.h"
#include "shell/errors.h"

namespace shell {

TTimer::TTimer(TComponent* owner, TApplication& application) : TComponent(owner), application_(application) {}

TTimer::~TTimer() { Stop(); }

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    UpdateTimer();
}

void TTimer::SetInterval(std::uint32_t intervalMs) {
    if (intervalMs == interval_) return;
    interval_ = intervalMs;
    UpdateTimer();
}

void TTimer::SetOnTimer(const TNotifyEvent& handler) {
    if (handler == onTimer_) return;
    onTimer_ = handler;
    UpdateTimer();
}

void TTimer::SetStoredProperty(const std::string& name, const StoredValue& value) {
    if (name == "OnTimer") SetOnTimer(FindHandler(Owner, StoredIdentifier(value)));
    else if (name == "Left") DesignLeft = StoredInt(value);
    else if (name == "Enabled") SetEnabled(StoredIdentifier(value) == "True");
    else if (name == "Interval") SetInterval(std::uint32_t(StoredInt(value)));
    else TComponent::SetStoredProperty(name, value);
}

void TTimer::Stop() {
    if (timer_ == 0) return;
    // Unregistered first, so the application keeps no entry for an id the platform has already
    // given up.
    application_.UnregisterTimer(timer_);
    application_.Platform().StopTimer(timer_);
    timer_ = 0;
}

void TTimer::UpdateTimer() {
    Stop();
    if (interval_ == 0 || !enabled_ || !onTimer_) return;
    timer_ = application_.Platform().StartTimer(interval_);
    // An id of 0 means refusal. The changed setting stays stored, and IsRunning reports false.
    if (timer_ == 0) throw EOutOfResources(SNoTimers);
    application_.RegisterTimer(timer_, *this);
}

void TTimer::Tick() {
    if (!enabled_ || !onTimer_) return;
    try {
        onTimer_(this);
    } catch (...) {
        application_.HandleException();
    }
}

}  // namespace shell
