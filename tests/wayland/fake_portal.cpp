/*
 * Plays the screenshot portal in a forked child that follows a script, with a pipe back to the
 * test. The child owns the portal's bus name, and a message filter picks out Screenshot and Close
 * calls, logs each to the pipe and sends replies and Response signals in the order the script asks
 * for. The parent's constructor blocks until the child's first line, then makes the pipe
 * non-blocking so that events can be collected at any time. The destructor kills and reaps the
 * child, which otherwise serves until its bus connection fails.
 */
#include "fake_portal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace wayland_test {

namespace {

constexpr const char* PortalService = "org.freedesktop.portal.Desktop";
constexpr const char* PortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* ScreenshotInterface = "org.freedesktop.portal.Screenshot";
constexpr const char* RequestInterface = "org.freedesktop.portal.Request";

struct Child {
    const PortalScript* Script = nullptr;
    sd_bus* Bus = nullptr;
    // A second connection with a unique name of its own, so that its signals carry another sender
    // than the portal's.
    sd_bus* Foreign = nullptr;
    int Events = -1;
    std::size_t Calls = 0;
    std::map<std::string, PortalAnswer> OnClose;  // path -> the answer sent when closed
};

void Log(const Child& child, const char* event) {
    const std::string line = std::string(event) + "\n";
    // Leaves with _exit, as the child must not run the exit handlers or flush the buffers it
    // inherited from the test process.
    if (write(child.Events, line.data(), line.size()) < 0) _exit(3);
}

void Respond(sd_bus* bus, const std::string& path, const char* caller, std::uint32_t code, const std::string& uri) {
    sd_bus_message* signal = nullptr;
    if (sd_bus_message_new_signal(bus, &signal, path.c_str(), RequestInterface, "Response") < 0) return;
    sd_bus_message_set_destination(signal, caller);
    // The number after the code is the count of dictionary entries: 0 sends an empty dictionary, 1
    // is followed by a key, the variant's type and its value.
    if (uri.empty()) sd_bus_message_append(signal, "ua{sv}", code, 0);
    else sd_bus_message_append(signal, "ua{sv}", code, 1, "uri", "s", uri.c_str());
    sd_bus_send(bus, signal, nullptr);
    sd_bus_message_unref(signal);
    sd_bus_flush(bus);
}

// Caller ":1.42" with token "t7" gives "/org/freedesktop/portal/desktop/request/1_42/t7": the
// colon goes, and dots, which object paths do not allow, become underscores.
std::string PredictedPath(const char* caller, const std::string& token) {
    std::string sender = caller[0] == ':' ? caller + 1 : caller;
    std::replace(sender.begin(), sender.end(), '.', '_');
    return std::string(PortalPath) + "/request/" + sender + "/" + token;
}

std::string TokenOf(sd_bus_message* m) {
    std::string token;
    const char* parent = nullptr;
    if (sd_bus_message_read(m, "s", &parent) < 0) return token;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return token;
    while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
        const char* key = nullptr;
        sd_bus_message_read(m, "s", &key);
        if (std::strcmp(key, "handle_token") == 0) {
            const char* value = nullptr;
            sd_bus_message_read(m, "v", "s", &value);
            token = value;
        } else {
            // An entry has to be read to its end before its container can be left.
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
    }
    return token;
}

int Screenshot(Child& child, sd_bus_message* m) {
    const PortalScript& script = *child.Script;
    const char* caller = sd_bus_message_get_sender(m);
    const std::string predicted = PredictedPath(caller, TokenOf(m));
    // With two answers, calls 0, 1 and 2 get answers 0, 1 and 1. The empty list is handled first,
    // because size() - 1 would wrap around.
    const PortalAnswer answer = script.Answers.empty()
                                    ? PortalAnswer{0, "", PortalAnswer::When::Never}
                                    : script.Answers[std::min(child.Calls, script.Answers.size() - 1)];
    ++child.Calls;
    Log(child, "call");
    if (script.InterruptCaller) kill(getppid(), SIGINT);
    if (!script.ErrorName.empty())
        return sd_bus_reply_method_errorf(m, script.ErrorName.c_str(), "%s", script.ErrorText.c_str());
    if (!script.ForeignUri.empty() && child.Foreign != nullptr) {
        Respond(child.Foreign, predicted, caller, 0, script.ForeignUri);
        // A call of its own to the bus, answered only after the bus passed the
        // signal on: the intruder's answer reaches the caller first.
        sd_bus_message* reply = nullptr;
        sd_bus_call_method(child.Foreign, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetId", nullptr, &reply, "");
        sd_bus_message_unref(reply);
    }
    const std::string path = script.ReturnedHandle.empty() ? predicted : script.ReturnedHandle;
    // The bus keeps the order of one sender's messages, so the caller gets this signal before the
    // reply that tells it the path.
    if (answer.Time == PortalAnswer::When::BeforeReply) Respond(child.Bus, path, caller, answer.Code, answer.Uri);
    sd_bus_reply_method_return(m, "o", path.c_str());
    sd_bus_flush(child.Bus);
    if (answer.Time == PortalAnswer::When::AtOnce) Respond(child.Bus, path, caller, answer.Code, answer.Uri);
    if (answer.Time == PortalAnswer::When::OnClose) child.OnClose[path] = answer;
    return 1;
}

int Close(Child& child, sd_bus_message* m) {
    Log(child, "close");
    const std::string path = sd_bus_message_get_path(m);
    // An answer sent just before the close reached the portal.
    if (const auto late = child.OnClose.find(path); late != child.OnClose.end())
        Respond(child.Bus, path, sd_bus_message_get_sender(m), late->second.Code, late->second.Uri);
    sd_bus_reply_method_return(m, "");
    return 1;
}

// Returning 0 leaves a message to sd-bus's own handling; the two calls played here end in their
// handlers.
int Filter(sd_bus_message* m, void* data, sd_bus_error*) {
    auto& child = *static_cast<Child*>(data);
    if (sd_bus_message_is_method_call(m, ScreenshotInterface, "Screenshot") > 0) return Screenshot(child, m);
    if (sd_bus_message_is_method_call(m, RequestInterface, "Close") > 0) return Close(child, m);
    return 0;
}

}  // namespace

void ServeFakePortal(const PortalScript& script, int events) {
    Child child;
    child.Script = &script;
    child.Events = events;
    if (sd_bus_open_user(&child.Bus) < 0) _exit(1);
    if (!script.ForeignUri.empty() && sd_bus_open_user(&child.Foreign) < 0) _exit(1);
    if (sd_bus_request_name(child.Bus, PortalService, 0) < 0) _exit(1);
    if (sd_bus_add_filter(child.Bus, nullptr, Filter, &child) < 0) _exit(1);
    // Written only after the name and the filter are in place, so a test that waited for it can
    // call at once.
    Log(child, "ready");
    for (;;) {
        const int r = sd_bus_process(child.Bus, nullptr);
        if (r < 0) _exit(0);
        // Processing goes on until nothing is queued; only then may the loop sleep in the wait.
        if (r > 0) continue;
        if (sd_bus_wait(child.Bus, UINT64_MAX) < 0) _exit(0);
    }
}

FakePortal::FakePortal(const PortalScript& script) {
    int events[2];
    if (pipe(events) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(events[0]);
        // Does not return, so the child never runs on into the parent's half of the constructor or
        // the test.
        ServeFakePortal(script, events[1]);
    }
    // With the parent's copy of the write end open, the read below would never see the end of the
    // pipe if the child died before "ready".
    close(events[1]);
    events_ = events[0];
    std::string line;
    char c = 0;
    while (read(events_, &c, 1) == 1 && c != '\n') line += c;
    started_ = line == "ready";
    fcntl(events_, F_SETFL, O_NONBLOCK);
}

FakePortal::~FakePortal() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (events_ >= 0) close(events_);
}

std::vector<std::string> FakePortal::Events() {
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(events_, buffer, sizeof buffer)) > 0) pending_.append(buffer, std::size_t(n));
    std::vector<std::string> events;
    std::size_t start = 0;
    // For "call\nclose\n" the ends found are 4 and 10. The text stays in pending_, so each call
    // returns the whole history, and a line still without its newline waits for a later call.
    for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', start)) {
        events.push_back(pending_.substr(start, end - start));
        start = end + 1;
    }
    return events;
}

}  // namespace wayland_test
