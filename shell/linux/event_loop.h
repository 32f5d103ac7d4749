// The event loop of a Linux backend: one poll over the display connection,
// the close signals and the timers, serving the program its paints, ticks
// and close requests, and running again inside every error box. The display
// plugs in as a DisplaySource, with what it does before and after the wait.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/linux/close_signals.h"
#include "shell/linux/open_boxes.h"
#include "shell/linux/periodic_timers.h"
#include "shell/platform.h"
#include "shell/region.h"

namespace linux_desktop {

// Whether the loop that runs is to end.
using Done = std::function<bool()>;

class DisplaySource {
public:
    enum class Next {
        Wait,   // wait for the descriptors
        Again,  // something new came in already: a round without the wait
        Stop,   // `done` came to hold
    };

    // The connection's descriptor, polled with the events BeforeWait asks for.
    virtual int Fd() const = 0;
    // Whether a window exists that paints could go to.
    virtual bool HasWindow() const = 0;
    // Handles what the connection brought, has the program paint through
    // `paint`, and sends what it wrote; sets `events` to what the wait is for.
    // When what it handled queued a close (QueueClose), it answers `Again`
    // without preparing the wait, so that the close is acted on first.
    virtual Next BeforeWait(const Done& done, const std::function<void()>& paint, short& events) = 0;
    // The connection's share of the wait's answer: reads and dispatches what
    // came in. False when `done` came to hold.
    virtual bool AfterWait(short revents, const Done& done) = 0;
    // The wait itself failed with `error` (an errno): throws unless it is
    // worth waiting again.
    virtual void WaitFailed(int error) = 0;

protected:
    ~DisplaySource() = default;
};

class EventLoop {
public:
    // `backend` names the backend in the stderr lines of a refused timer
    // and of close signals that cannot be watched.
    EventLoop(DisplaySource& display, std::string_view backend)
        : display_(display), timers_(backend), signals_(backend) {}

    shell::TimerId StartTimer(std::uint32_t intervalMs) { return timers_.Start(intervalMs); }
    void StopTimer(shell::TimerId timer) { timers_.Stop(timer); }
    void Attach(shell::PlatformEvents& events) { events_ = &events; }
    shell::PlatformEvents* Events() const { return events_; }

    // Marks an area of the window for the program to repaint.
    void Invalidate(const board::Rect& area) { damage_.Add(area); }
    // Forgets what was marked: the window it was for is gone.
    void ForgetDamage() { damage_.Clear(); }

    // The program's loop, until PostQuit; the events go nowhere after it.
    void Run();
    void PostQuit() { quit_ = true; }
    bool Quitting() const { return quit_; }

    // A close request from the desktop or a close signal: ends any error box
    // that is open, as the owner closes, and tells the program.
    void RequestClose();
    // A close request that came inside the display library's dispatch, where
    // the program must not run (what it throws would unwind through C): it is
    // acted on as RequestClose once the dispatch is over, before the loop
    // waits or ticks again.
    void QueueClose() { closeQueued_ = true; }
    bool CloseQueued() const { return closeQueued_; }

    // Writes the error's line on stderr; false when the program is quitting
    // and no box is to open for it.
    bool TellError(const std::string& title, const std::string& message) const;
    // Runs the loop while `box` is open, until it is dismissed or the program quits.
    void RunModal(ModalBox& box);
    const OpenBoxes& Boxes() const { return boxes_; }
    // The close signals, for a wait outside the loop (the capture) to watch.
    CloseSignals& Signals() { return signals_; }

private:
    void RunUntil(const Done& done);
    // Hands the damage to the program; `areas` is the caller's buffer for it.
    void ServePaint(std::vector<board::Rect>& areas);
    // Acts on a queued close; true when `done` came to hold.
    bool TakeQueuedClose(const Done& done);
    // Ticks the timers in `due` whose expirations are still unread.
    void DeliverTimers(const std::vector<shell::TimerId>& due, const Done& done);

    DisplaySource& display_;
    PeriodicTimers timers_;
    CloseSignals signals_;
    shell::Region damage_;
    OpenBoxes boxes_;
    shell::PlatformEvents* events_ = nullptr;  // from Attach until the event loop ends
    bool quit_ = false;
    bool closeQueued_ = false;
};

}  // namespace linux_desktop
