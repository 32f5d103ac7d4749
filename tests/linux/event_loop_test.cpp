#include "shell/linux/event_loop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using linux_desktop::DisplaySource;
using linux_desktop::Done;
using linux_desktop::EventLoop;

// A display with nothing to say: its descriptor never wakes the wait unless
// woken, and then it runs `dispatch` as its events. Each round paints, then
// asks for `Again` while `rounds` lasts, else the wait.
class QuietDisplay final : public DisplaySource {
public:
    QuietDisplay() : fd_(eventfd(0, EFD_CLOEXEC)) {}
    ~QuietDisplay() { close(fd_); }

    int Fd() const override { return fd_; }
    bool HasWindow() const override { return window; }
    Next BeforeWait(const Done& done, const std::function<void()>& paint, short& events) override {
        if (done()) return Next::Stop;
        paint();
        if (done()) return Next::Stop;
        if (beforeNextRound) beforeNextRound();
        if (rounds == 0) return Next::Wait;
        --rounds;
        events = POLLIN;
        return rounds == 0 && stopAfterRounds ? Next::Stop : Next::Again;
    }
    bool AfterWait(short revents, const Done& done) override {
        std::uint64_t count = 0;
        if ((revents & POLLIN) != 0 && read(fd_, &count, sizeof count) == sizeof count && dispatch) dispatch();
        return !done();
    }
    void WaitFailed(int) override {}

    bool window = true;
    int rounds = 0;
    bool stopAfterRounds = false;
    std::function<void()> beforeNextRound;
    std::function<void()> dispatch;

    // Wakes the next wait, as events that came in would.
    void Wake() {
        const std::uint64_t one = 1;
        ASSERT_EQ(write(fd_, &one, sizeof one), ssize_t(sizeof one));
    }

private:
    int fd_;
};

class Recorder final : public shell::PlatformEvents {
public:
    void OnTimer(shell::TimerId) override {}
    void OnPaint(std::span<const board::Rect> areas) override {
        painted.insert(painted.end(), areas.begin(), areas.end());
        if (onPaint) onPaint();
    }
    void OnCloseRequest() override {
        ++closeRequests;
        if (onClose) onClose();
    }
    void OnMinimized(bool) override {}

    std::vector<board::Rect> painted;
    int closeRequests = 0;
    std::function<void()> onPaint;
    std::function<void()> onClose;
};

class Box final : public linux_desktop::ModalBox {};

TEST(EventLoop, ServesTheDamageOnceAndLetsTheProgramGoWhenItEnds) {
    QuietDisplay display;
    EventLoop loop(display, "test");
    Recorder program;
    loop.Attach(program);
    loop.Invalidate({0, 0, 4, 4});
    loop.Invalidate({10, 10, 12, 12});
    // A paint that marks more: served in the next round, not within this one.
    display.rounds = 1;
    program.onPaint = [&] {
        if (program.painted.size() == 2) loop.Invalidate({20, 0, 21, 1});
        else loop.PostQuit();
    };
    loop.Run();
    EXPECT_EQ(program.painted, (std::vector<board::Rect>{{0, 0, 4, 4}, {10, 10, 12, 12}, {20, 0, 21, 1}}));
    EXPECT_EQ(loop.Events(), nullptr) << "the program was still told of events after its loop ended";
}

TEST(EventLoop, DamageWithoutAWindowIsDroppedNotKeptForTheNextOne) {
    QuietDisplay display;
    EventLoop loop(display, "test");
    Recorder program;
    loop.Attach(program);
    display.window = false;
    display.rounds = 2;
    display.stopAfterRounds = true;
    display.beforeNextRound = [&] { display.window = true; };
    loop.Invalidate({0, 0, 4, 4});
    loop.Run();
    EXPECT_TRUE(program.painted.empty());
}

TEST(EventLoop, ACloseSignalEndsTheOpenBoxAndTellsTheProgram) {
    QuietDisplay display;
    EventLoop loop(display, "test");
    Recorder program;
    loop.Attach(program);
    // Blocked by the loop since it exists: the signal waits in its descriptor.
    ASSERT_EQ(raise(SIGTERM), 0);
    Box box;
    loop.RunModal(box);
    EXPECT_TRUE(box.Dismissed());
    EXPECT_EQ(program.closeRequests, 1);
    EXPECT_TRUE(loop.Boxes().IsEmpty()) << "a box that closed was still counted as open";
}

// The close the compositor asks for inside the display library's dispatch:
// the program hears of it once that dispatch is over, before the loop waits
// again, and an open box ends with it as with a close signal.
TEST(EventLoop, ACloseQueuedInTheDispatchIsActedOnAfterItBeforeTheNextWait) {
    QuietDisplay display;
    EventLoop loop(display, "test");
    Recorder program;
    loop.Attach(program);
    std::vector<std::string> order;
    // A second round would wait: it ends the loop instead of hanging it.
    display.beforeNextRound = [&] {
        order.push_back("round");
        if (order.size() == 1) return;
        loop.PostQuit();
        display.Wake();
    };
    display.dispatch = [&] {
        order.push_back("dispatch");
        loop.QueueClose();
        order.push_back("dispatched");
    };
    program.onClose = [&] {
        order.push_back("close");
        loop.PostQuit();
    };
    display.Wake();
    Box box;
    loop.RunModal(box);
    EXPECT_EQ(order, (std::vector<std::string>{"round", "dispatch", "dispatched", "close"}));
    EXPECT_TRUE(box.Dismissed());
    EXPECT_EQ(program.closeRequests, 1);
    EXPECT_FALSE(loop.CloseQueued());
}

TEST(EventLoop, ACloseQueuedBeforeABoxsLoopRunsEndsTheBoxAtOnce) {
    QuietDisplay display;
    EventLoop loop(display, "test");
    Recorder program;
    loop.Attach(program);
    // As a roundtrip before the box opens may bring the request.
    loop.QueueClose();
    int rounds = 0;
    display.beforeNextRound = [&] {
        ++rounds;
        loop.PostQuit();
        display.Wake();
    };
    Box box;
    loop.RunModal(box);
    EXPECT_TRUE(box.Dismissed());
    EXPECT_EQ(program.closeRequests, 1);
    EXPECT_EQ(rounds, 0) << "the box's loop waited before it acted on the close";
}

TEST(EventLoop, NoBoxOpensOnceTheProgramQuits) {
    QuietDisplay display;
    EventLoop loop(display, "test");
    EXPECT_TRUE(loop.TellError("Jumbrel", "shown before the quit"));
    loop.PostQuit();
    EXPECT_FALSE(loop.TellError("Jumbrel", "only on stderr"));
    Box box;
    loop.RunModal(box);  // returns at once: the program quits
    EXPECT_FALSE(box.Dismissed());
}

}  // namespace
