// The one bounded wait: what ends it (a descriptor, the deadline, a close
// signal, a failed poll), and what it leaves for the caller.
#include "shell/linux/bounded_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace {

using linux_desktop::CloseSignals;
using linux_desktop::NoDeadline;
using linux_desktop::Waited;
using linux_desktop::WaitFor;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Each object owns both descriptors and closes them when it goes, so a copy would close them
// twice; the tests build pipes in place and pass them by reference.
class Pipe {
public:
    Pipe() { EXPECT_EQ(pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0); }
    ~Pipe() {
        close(fds_[0]);
        close(fds_[1]);
    }
    int ReadEnd() const { return fds_[0]; }
    // Nothing ever reads the byte back, so the read end stays readable through every later wait in
    // the test.
    void Fill() { ASSERT_EQ(write(fds_[1], "x", 1), 1); }

private:
    int fds_[2] = {-1, -1};
};

TEST(BoundedWait, AReadyDescriptorEndsItWithItsEvents) {
    Pipe quiet, talking;
    talking.Fill();
    pollfd fds[] = {{quiet.ReadEnd(), POLLIN, 0}, {talking.ReadEnd(), POLLIN, 0}};
    EXPECT_EQ(WaitFor(fds, NoDeadline, nullptr), Waited::Ready);
    EXPECT_EQ(fds[0].revents, 0);
    EXPECT_EQ(fds[1].revents, POLLIN);
}

TEST(BoundedWait, TheDeadlineEndsAQuietWaitNotBeforeItIsDue) {
    Pipe quiet;
    pollfd fds[] = {{quiet.ReadEnd(), POLLIN, POLLIN}};
    const auto deadline = Clock::now() + 30ms;
    EXPECT_EQ(WaitFor(fds, deadline, nullptr), Waited::Deadline);
    EXPECT_GE(Clock::now(), deadline);
    // What an earlier wait left in revents is not taken for an answer.
    EXPECT_EQ(fds[0].revents, 0);
}

TEST(BoundedWait, PastTheDeadlineTheDescriptorsStillAnswerOnce) {
    Pipe quiet, talking;
    talking.Fill();
    pollfd ready[] = {{talking.ReadEnd(), POLLIN, 0}};
    // The deadline passed a second ago, yet the descriptors are still polled once, and a ready one
    // wins over the expired deadline.
    EXPECT_EQ(WaitFor(ready, Clock::now() - 1s, nullptr), Waited::Ready);
    pollfd silent[] = {{quiet.ReadEnd(), POLLIN, 0}};
    EXPECT_EQ(WaitFor(silent, Clock::now() - 1s, nullptr), Waited::Deadline);
}

TEST(BoundedWait, ACloseSignalEndsItAndWinsOverAReadyDescriptor) {
    // Has to exist before the raise below, since SIGTERM's default action would end the test
    // process.
    CloseSignals signals("test");
    ASSERT_GE(signals.Fd(), 0);
    Pipe quiet, talking;
    pollfd fds[] = {{quiet.ReadEnd(), POLLIN, 0}};
    ASSERT_EQ(raise(SIGTERM), 0);
    EXPECT_EQ(WaitFor(fds, NoDeadline, &signals), Waited::Close);
    // It was taken: the next wait hears nothing of it.
    EXPECT_EQ(WaitFor(fds, Clock::now(), &signals), Waited::Deadline);

    talking.Fill();
    pollfd both[] = {{talking.ReadEnd(), POLLIN, 0}};
    ASSERT_EQ(raise(SIGHUP), 0);
    EXPECT_EQ(WaitFor(both, NoDeadline, &signals), Waited::Close);
    // The events are filled in even though the close signal decided the result, so the caller can
    // still see what was ready.
    EXPECT_EQ(both[0].revents, POLLIN);
}

// Empty but needed: SIGALRM's default action would end the process, and an ignored signal would
// not interrupt the poll.
void OnAlarm(int) {}

TEST(BoundedWait, AnInterruptedPollIsWaitedAgain) {
    struct sigaction action = {};
    action.sa_handler = &OnAlarm;  // no SA_RESTART: the poll returns EINTR
    struct sigaction before = {};
    ASSERT_EQ(sigaction(SIGALRM, &action, &before), 0);
    itimerval alarm{};
    // Fires once, after 10 ms, well inside the 60 ms wait: a wait that gave up on EINTR would
    // return some 50 ms early.
    alarm.it_value.tv_usec = 10000;
    ASSERT_EQ(setitimer(ITIMER_REAL, &alarm, nullptr), 0);
    Pipe quiet;
    pollfd fds[] = {{quiet.ReadEnd(), POLLIN, 0}};
    const auto deadline = Clock::now() + 60ms;
    EXPECT_EQ(WaitFor(fds, deadline, nullptr), Waited::Deadline);
    EXPECT_GE(Clock::now(), deadline);
    sigaction(SIGALRM, &before, nullptr);
}

TEST(BoundedWait, ManyDescriptorsAreAllWatched) {
    // Only the last of the 40 is filled, so a wait that watched just the first few would hang
    // here, having no deadline.
    std::vector<Pipe> pipes(40);
    pipes.back().Fill();
    std::vector<pollfd> fds;
    for (const Pipe& p : pipes) fds.push_back({p.ReadEnd(), POLLIN, 0});
    EXPECT_EQ(WaitFor(fds, NoDeadline, nullptr), Waited::Ready);
    EXPECT_EQ(fds.back().revents, POLLIN);
}

TEST(BoundedWait, AFailedPollSaysSoWithItsErrno) {
    // More descriptors than the process may have open: poll refuses them.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    // poll skips entries with a negative descriptor but still counts them: 64 entries against a
    // limit of 32 give EINVAL.
    std::vector<pollfd> fds(64, pollfd{-1, POLLIN, 0});
    // Only the soft limit drops; with the hard one kept, an unprivileged process can raise it
    // again.
    const rlimit tight{32, before.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    errno = 0;
    const Waited waited = WaitFor(fds, NoDeadline, nullptr);
    // Saved before setrlimit can change it; the limit is restored before the checks.
    const int error = errno;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_EQ(waited, Waited::Failed);
    EXPECT_EQ(error, EINVAL);
}

}  // namespace
