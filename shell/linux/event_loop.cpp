#include "shell/linux/event_loop.h"

#include <cerrno>

#include "shell/stderr_line.h"

#include "shell/linux/bounded_wait.h"

namespace linux_desktop {

void EventLoop::Run() {
    struct Detach {
        shell::PlatformEvents*& sink;
        ~Detach() { sink = nullptr; }
    } detach{events_};
    RunUntil([this] { return quit_; });
}

bool EventLoop::TellError(const std::string& title, const std::string& message) const {
    shell::WriteStderrLine(title, message);
    return !quit_;
}

void EventLoop::RunModal(ModalBox& box) {
    const auto open = boxes_.Open(box);
    RunUntil([this, &box] { return box.Dismissed() || quit_; });
}

void EventLoop::RequestClose() {
    boxes_.DismissAll();
    if (events_ != nullptr) events_->OnCloseRequest();
}

void EventLoop::RunUntil(const Done& done) {
    // Kept from one wake-up to the next so that a step allocates nothing; of
    // this loop's own, as an error box runs a loop inside a tick or a paint.
    std::vector<pollfd> fds;
    std::vector<shell::TimerId> polledTimers;
    std::vector<shell::TimerId> due;
    std::vector<board::Rect> paintAreas;
    const std::function<void()> paint = [this, &paintAreas] { ServePaint(paintAreas); };
    for (;;) {
        // A close queued in a dispatch outside this loop (a roundtrip) or
        // before it ran.
        if (TakeQueuedClose(done)) return;
        short events = POLLIN;
        switch (display_.BeforeWait(done, paint, events)) {
            case DisplaySource::Next::Stop: return;
            case DisplaySource::Next::Again: continue;
            case DisplaySource::Next::Wait: break;
        }
        fds.clear();
        polledTimers.clear();
        fds.push_back({display_.Fd(), events, 0});
        const std::size_t firstTimer = fds.size();
        // Timers are only worth a wake-up when someone takes their ticks.
        if (events_ != nullptr) timers_.AppendPollFds(fds, polledTimers);
        const Waited waited = WaitFor(fds, NoDeadline, &signals_);
        if (waited == Waited::Failed) {
            display_.WaitFailed(errno);
            continue;
        }
        if (!display_.AfterWait(fds[0].revents, done)) return;
        if (TakeQueuedClose(done)) return;

        if (waited == Waited::Close) {
            RequestClose();
            if (done()) return;
        }
        due.clear();
        for (std::size_t i = firstTimer; i < fds.size(); ++i)
            if ((fds[i].revents & POLLIN) != 0) due.push_back(polledTimers[i - firstTimer]);
        if (due.empty()) continue;
        DeliverTimers(due, done);
        if (done()) return;
    }
}

bool EventLoop::TakeQueuedClose(const Done& done) {
    if (!closeQueued_) return false;
    closeQueued_ = false;
    RequestClose();
    return done();
}

void EventLoop::DeliverTimers(const std::vector<shell::TimerId>& due, const Done& done) {
    for (const shell::TimerId id : due) {
        // An earlier tick (or an error box it opened) may have stopped this
        // timer or taken its expirations already. Expirations that piled up
        // while the program was busy make one tick.
        if (!timers_.TakeExpirations(id) || events_ == nullptr) continue;
        events_->OnTimer(id);
        if (done()) return;
    }
}

void EventLoop::ServePaint(std::vector<board::Rect>& areas) {
    if (damage_.IsEmpty()) return;
    if (!display_.HasWindow()) {
        damage_.Clear();
        return;
    }
    if (events_ == nullptr) return;
    areas.assign(damage_.Rects().begin(), damage_.Rects().end());
    damage_.Clear();
    events_->OnPaint(areas);
}

}  // namespace linux_desktop
