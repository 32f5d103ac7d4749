// A screenshot portal of the test's own on the private bus, in a child
// process: it owns org.freedesktop.portal.Desktop and answers Screenshot
// calls as its script says, including the ways a portal or another client
// on the bus can go wrong.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace wayland_test {

struct PortalAnswer {
    enum class When { AtOnce, BeforeReply, Never, OnClose };
    std::uint32_t Code = 0;  // 0 success, 1 cancelled, 2 failed
    std::string Uri;         // none when empty
    When Time = When::AtOnce;
};

struct PortalScript {
    // The answers to the calls in turn; later calls get the last one.
    std::vector<PortalAnswer> Answers;
    // Where the request lives and is answered: the path the portal's rule
    // gives when empty, else this one, returned by the call.
    std::string ReturnedHandle;
    // When not empty, another client on the bus answers on the predicted
    // path with this URI before the portal does.
    std::string ForeignUri;
    // When not empty, the call fails with this D-Bus error.
    std::string ErrorName, ErrorText;
    // SIGINT to the caller when the call arrives.
    bool InterruptCaller = false;
};

// Serves the script on the session bus the environment names, for good,
// writing "ready" and then each event as a line to `eventsFd`.
[[noreturn]] void ServeFakePortal(const PortalScript& script, int eventsFd);

class FakePortal {
public:
    // Starts it on the session bus the environment names; returns once it owns the name.
    explicit FakePortal(const PortalScript& script);
    ~FakePortal();
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;

    bool Started() const { return started_; }
    // What it was asked so far, in order: "call" and "close".
    std::vector<std::string> Events();

private:
    pid_t pid_ = -1;
    int events_ = -1;
    bool started_ = false;
    std::string pending_;
};

}  // namespace wayland_test
