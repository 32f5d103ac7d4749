// The application's error handling: how escaping errors reach the error box.
#include <gtest/gtest.h>

#include <new>
#include <optional>

#include "fake_platform.h"
#include "shell/application.h"
#include "shell/errors.h"
#include "shell/timer.h"

namespace {

TEST(ErrorBoxText, AppendsAFullStopOnlyWhereTheMessageHasNone) {
    const std::pair<std::string, std::string> cases[] = {
        {"Not enough timers available", "Not enough timers available."},
        {"Out of system resources.", "Out of system resources."},
        {"Really?", "Really?"},
        {"", ""},
    };
    for (const auto& [message, shown] : cases) EXPECT_EQ(shell::ErrorBoxText(message), shown) << message;
}

// A tick handler that fails the way the test says.
struct FailingHandler : shell::TObject {
    // Called without a check, so a test that ticks has to set it first: an empty std::function
    // throws std::bad_function_call, which would take the place of the wanted error.
    std::function<void()> Fail;
    void Run(shell::TObject*) { Fail(); }
};

// The one mapping from exceptions to the error box's text, for every backend.
TEST(MessageOfCurrentException, NamesEachKindOfFailureAndDropsTheSilentOne) {
    // The mapping takes no argument and reads the exception in flight, so it has to run inside the
    // catch block. The text after it makes a thrower that returned normally fail its comparison.
    const auto messageOf = [](auto thrower) -> std::optional<std::string> {
        try {
            thrower();
        } catch (...) {
            return shell::MessageOfCurrentException();
        }
        return "nothing thrown";
    };
    EXPECT_EQ(messageOf([] { throw shell::EOutOfResources("Not enough timers available"); }),
              "Not enough timers available");
    EXPECT_EQ(messageOf([] { throw std::bad_alloc(); }), "Out of memory");
    EXPECT_EQ(messageOf([] { throw 42; }), "Unknown error");
    EXPECT_EQ(messageOf([] { throw shell::EAbort(); }), std::nullopt);
    // A lost display gets no text: the exception leaves the mapping with its type intact, for the
    // caller to handle.
    EXPECT_THROW(messageOf([] { throw shell::EDisplayLost("gone"); }), shell::EDisplayLost);
}

struct TickErrors : ::testing::Test {
    fake::FakePlatform platform;
    shell::TApplication application{platform};
    FailingHandler handler;
    // Has to come after application, which it is built from, as application is from platform.
    // Destruction runs the other way, so the timer goes while both still exist.
    shell::TTimer timer{nullptr, application};

    void SetUp() override {
        application.Initialize();
        timer.SetOnTimer(shell::MakeNotifyEvent<FailingHandler, &FailingHandler::Run>(&handler));
    }
    void RunLoop(std::function<void(fake::FakePlatform&)> script) {
        // Terminate has to follow the script, since the fake's loop throws std::logic_error when
        // no quit was posted by its end.
        platform.Script = [this, script](fake::FakePlatform& p) {
            script(p);
            application.Terminate();
        };
        application.Run();
    }
};

TEST_F(TickErrors, AFailingTickShowsItsMessageAndTheTimerGoesOn) {
    handler.Fail = [] { throw shell::EOutOfResources("Canvas does not allow drawing"); };
    RunLoop([](fake::FakePlatform& p) { p.Tick(2); });
    EXPECT_EQ(platform.ErrorBoxes, (std::vector<std::string>{"jumbrel|Canvas does not allow drawing.",
                                                             "jumbrel|Canvas does not allow drawing."}));
    EXPECT_TRUE(timer.IsRunning());
}

TEST_F(TickErrors, ATickFailingWhileTheBoxIsOpenOpensNoSecondBox) {
    handler.Fail = [] { throw shell::Exception("Tick failed"); };
    int ticksDuringBox = 0;
    // Four ticks fail here: one opens the box and three come while it is open. The counter lets
    // only the first box tick, so a second box would show as an extra entry instead of recursing
    // without end.
    platform.WhileErrorBoxOpen = [&](fake::FakePlatform& p) {
        if (ticksDuringBox++ == 0) p.Tick(3);
    };
    RunLoop([](fake::FakePlatform& p) { p.Tick(); });
    EXPECT_EQ(platform.ErrorBoxes, std::vector<std::string>{"jumbrel|Tick failed."});
}

TEST_F(TickErrors, AbortIsDroppedSilently) {
    handler.Fail = [] { throw shell::EAbort(); };
    RunLoop([](fake::FakePlatform& p) { p.Tick(3); });
    EXPECT_TRUE(platform.ErrorBoxes.empty());
}

TEST(Timer, ReArmsOnlyWhenAValueChangesAndRaisesWhenRefused) {
    fake::FakePlatform platform;
    shell::TApplication application{platform};
    FailingHandler handler;
    shell::TTimer timer{nullptr, application};
    EXPECT_FALSE(timer.IsRunning());  // no handler yet
    timer.SetOnTimer(shell::MakeNotifyEvent<FailingHandler, &FailingHandler::Run>(&handler));
    timer.SetInterval(1000);  // already 1000: nothing
    timer.SetEnabled(true);   // already enabled: nothing
    timer.SetInterval(0);     // stops, and asks for nothing
    platform.RefusedIntervals = {25};
    EXPECT_THROW(
        {
            try {
                timer.SetInterval(25);
            } catch (const shell::EOutOfResources& e) {
                EXPECT_STREQ(e.what(), "Not enough timers available");
                throw;
            }
        },
        shell::EOutOfResources);
    EXPECT_FALSE(timer.IsRunning());
    // The 1000 ms timer starts when the handler is set and stops at interval 0. The request for 25
    // is logged before it is refused, and no stop follows because nothing was running by then.
    EXPECT_EQ(platform.Log, (std::vector<std::string>{"timer-start 1000", "timer-stop 1000", "timer-start 25"}));
}

}  // namespace
