#include "shell/wayland/portal_capture.h"

#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>

#include "shell/linux/bounded_wait.h"
#include "shell/stderr_line.h"
#include "shell/wayland/connection.h"
#include "shell/wayland/portal_png.h"

namespace wayland {

namespace {

constexpr const char* PortalService = "org.freedesktop.portal.Desktop";
constexpr const char* PortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* ScreenshotInterface = "org.freedesktop.portal.Screenshot";
constexpr const char* RequestInterface = "org.freedesktop.portal.Request";
constexpr std::uint32_t ResponseSuccess = 0;
constexpr std::uint32_t ResponseCancelled = 1;
// Nobody can cancel a request without a dialog: a portal answers so when its
// desktop's part failed on the way (KDE Plasma's, reading KWin's picture from
// a pipe too late), and asked again it answers with the picture.
constexpr int CancelledRetries = 3;
// After the deadline, how long an open request is given to be closed, so
// that an answer sent before the close is still seen and its file deleted.
constexpr std::uint64_t CloseGraceUs = 250000;
constexpr std::uint64_t UsPerMs = 1000;

struct BusDeleter {
    // No flush: on a bus that never finished connecting it would wait for good.
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
struct SlotDeleter {
    void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
struct MessageDeleter {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;
using Slot = std::unique_ptr<sd_bus_slot, SlotDeleter>;
using Message = std::unique_ptr<sd_bus_message, MessageDeleter>;

// A Response signal as it came, believed only once it is known who the
// portal is and which request paths are this caller's.
struct Response {
    std::string Sender;
    std::string Path;
    std::uint32_t Code = 2;
    std::string Uri;
    bool Taken = false;  // judged by a request already
};

// One Screenshot call and what came back for it.
struct Request {
    std::string Predicted;  // the path the portal's rule gives for the token
    bool Replied = false;
    std::string Owner;   // the unique name that answered the call: the portal
    std::string Handle;  // the path the portal returned
    std::string ErrorName, ErrorText;
    bool Answered = false;  // its Response was taken: nothing left to close
    bool OwnsPath(const std::string& path) const { return path == Predicted || (!Handle.empty() && path == Handle); }
};

int OnResponse(sd_bus_message* m, void* data, sd_bus_error*) {
    Response response;
    if (const char* sender = sd_bus_message_get_sender(m)) response.Sender = sender;
    if (const char* path = sd_bus_message_get_path(m)) response.Path = path;
    if (sd_bus_message_read(m, "u", &response.Code) < 0) return 0;
    if (sd_bus_message_enter_container(m, 'a', "{sv}") >= 0) {
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key = nullptr;
            if (sd_bus_message_read(m, "s", &key) < 0) break;
            if (std::strcmp(key, "uri") == 0) {
                const char* uri = nullptr;
                if (sd_bus_message_read(m, "v", "s", &uri) < 0) break;
                if (uri != nullptr) response.Uri = uri;
            } else if (sd_bus_message_skip(m, "v") < 0) {
                break;
            }
            sd_bus_message_exit_container(m);
        }
    }
    static_cast<std::vector<Response>*>(data)->push_back(std::move(response));
    return 0;
}

int OnReply(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* request = static_cast<Request*>(data);
    request->Replied = true;
    if (const sd_bus_error* error = sd_bus_message_get_error(m)) {
        request->ErrorName = error->name != nullptr ? error->name : "";
        request->ErrorText = error->message != nullptr ? error->message : "";
        return 0;
    }
    if (const char* sender = sd_bus_message_get_sender(m)) request->Owner = sender;
    const char* handle = nullptr;
    if (sd_bus_message_read(m, "o", &handle) >= 0 && handle != nullptr) request->Handle = handle;
    return 0;
}

// The object path a request of this caller with this token gets: its unique
// name without the colon and with '_' for '.', then the token.
std::string RequestPath(const char* uniqueName, const std::string& token) {
    std::string sender = uniqueName[0] == ':' ? uniqueName + 1 : uniqueName;
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(PortalPath) + "/request/" + sender + "/" + token;
}

bool IsAbsence(const std::string& name) {
    return name == SD_BUS_ERROR_SERVICE_UNKNOWN || name == SD_BUS_ERROR_NAME_HAS_NO_OWNER ||
           name == SD_BUS_ERROR_UNKNOWN_METHOD || name == SD_BUS_ERROR_UNKNOWN_INTERFACE ||
           name == SD_BUS_ERROR_UNKNOWN_OBJECT;
}

bool IsTimeout(const std::string& name) { return name == SD_BUS_ERROR_NO_REPLY || name == SD_BUS_ERROR_TIMEOUT; }

// A D-Bus error's name and text as one line for stderr: a portal's message
// may run over several lines (a traceback of its desktop's part), and no
// control character of it reaches the terminal.
std::string ErrorLine(const std::string& name, const std::string& text) {
    std::string line = name;
    if (!text.empty()) line += ": ";
    for (const char c : text) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// A path from outside as it goes on one line: in quotes, and without
// control characters that would reach the terminal.
std::string Quoted(const std::string& path) {
    std::string quoted = "\"";
    for (const char c : path) quoted += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    return quoted + "\"";
}

std::uint64_t NowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * 1000000u + std::uint64_t(now.tv_nsec) / 1000u;
}

using linux_desktop::Waited;

// A failure of the bus or of the wait on it, named on stderr.
Waited BusFailed(const char* what, int error) {
    shell::WriteStderrLine(Backend, what, shell::ErrnoText(error));
    return Waited::Failed;
}

// Runs the bus until `done` (Ready), the deadline `endUs`, a close signal or
// a failure of the bus (named on stderr), whichever comes first.
Waited RunBusUntil(sd_bus* bus, std::uint64_t endUs, linux_desktop::CloseSignals* close,
                   const std::function<bool()>& done) {
    for (;;) {
        for (;;) {
            if (done()) return Waited::Ready;
            const int processed = sd_bus_process(bus, nullptr);
            if (processed < 0) return BusFailed("the session bus failed", -processed);
            if (processed == 0) break;
        }
        if (done()) return Waited::Ready;
        if (NowUs() >= endUs) return Waited::Deadline;
        const int events = sd_bus_get_events(bus);
        if (events < 0) return BusFailed("the session bus failed", -events);
        // The bus's own timeout (of a call) wakes the wait sooner; both are
        // on CLOCK_MONOTONIC, the steady clock's.
        std::uint64_t untilUs = endUs;
        std::uint64_t busTimeout = 0;
        if (sd_bus_get_timeout(bus, &busTimeout) >= 0) untilUs = std::min(untilUs, busTimeout);
        const linux_desktop::Deadline until{std::chrono::microseconds(untilUs)};
        pollfd fd{sd_bus_get_fd(bus), short(events), 0};
        switch (linux_desktop::WaitFor({&fd, 1}, until, close)) {
            case Waited::Failed: return BusFailed("cannot wait for the session bus", errno);
            case Waited::Close: return Waited::Close;
            default: break;
        }
    }
}

// The portal path's own failures: the cause on stderr, and no portal to be had.
PortalResult NoPortalBecause(const char* what, int error) {
    shell::WriteStderrLine(Backend, what, shell::ErrnoText(error));
    return PortalResult::NoPortal;
}

PortalResult ResultOf(Waited waited) {
    switch (waited) {
        case Waited::Ready: return PortalResult::Captured;
        case Waited::Deadline: return PortalResult::TimedOut;
        case Waited::Close: return PortalResult::CloseRequested;
        case Waited::Failed: return PortalResult::NoPortal;
    }
    return PortalResult::NoPortal;
}

// One capture: the bus, the requests made on it and every Response seen.
class Exchange {
public:
    Exchange(const PortalRequest& request, board::Raster& picture)
        : request_(request), picture_(picture), endUs_(NowUs() + std::uint64_t(request.Deadline.count()) * UsPerMs) {}

    PortalResult Run() {
        const PortalResult result = Capture();
        CloseOpenRequests();
        DeleteUntakenFiles();
        return result;
    }

private:
    PortalResult Capture() {
        sd_bus* raw = nullptr;
        if (const int r = sd_bus_open_user(&raw); r < 0)
            return NoPortalBecause("cannot connect to the session bus", -r);
        bus_.reset(raw);
        // Connecting is part of the capture: a bus that accepts and never
        // speaks must not hold the program past the deadline.
        const Waited ready = Wait([this] { return sd_bus_is_ready(bus_.get()) > 0; });
        if (ready != Waited::Ready) return ResultOf(ready);
        const char* unique = nullptr;
        if (const int r = sd_bus_get_unique_name(bus_.get(), &unique); r < 0)
            return NoPortalBecause("the session bus gave no name", -r);
        unique_ = unique;
        // Every Response on the bus that reaches this caller; which ones
        // are the portal's for its requests is decided as they are judged.
        sd_bus_slot* rawSlot = nullptr;
        if (const int r = sd_bus_match_signal(bus_.get(), &rawSlot, nullptr, nullptr, RequestInterface, "Response",
                                              OnResponse, &responses_);
            r < 0)
            return NoPortalBecause("cannot listen for the screenshot portal's answers", -r);
        match_.reset(rawSlot);

        PortalResult result = PortalResult::Cancelled;
        for (int attempt = 0; attempt <= CancelledRetries; ++attempt) {
            result = Ask(attempt);
            if (result != PortalResult::Cancelled) break;
        }
        return result;
    }

    PortalResult Ask(int attempt) {
        // The portal sends the answer on a path made from the token: listen
        // there before asking, or the answer may come first.
        const std::string token = "jumbrel" + std::to_string(getpid()) + "_" + std::to_string(attempt);
        requests_.push_back(std::make_unique<Request>());
        Request& request = *requests_.back();
        request.Predicted = RequestPath(unique_.c_str(), token);

        sd_bus_message* rawCall = nullptr;
        if (const int r = sd_bus_message_new_method_call(bus_.get(), &rawCall, PortalService, PortalPath,
                                                         ScreenshotInterface, "Screenshot");
            r < 0)
            return NoPortalBecause("cannot make the screenshot call", -r);
        const Message call(rawCall);
        if (const int r = sd_bus_message_append(call.get(), "sa{sv}", "", 2, "handle_token", "s", token.c_str(),
                                                "interactive", "b", 0);
            r < 0)
            return NoPortalBecause("cannot make the screenshot call", -r);
        const std::uint64_t now = NowUs();
        sd_bus_slot* rawSlot = nullptr;
        if (const int r =
                sd_bus_call_async(bus_.get(), &rawSlot, call.get(), OnReply, &request, endUs_ > now ? endUs_ - now : 1);
            r < 0)
            return NoPortalBecause("cannot send the screenshot call", -r);
        const Slot reply(rawSlot);

        const Waited replied = Wait([&request] { return request.Replied; });
        if (replied != Waited::Ready) return ResultOf(replied);
        if (!request.ErrorName.empty()) {
            // A call that timed out may still have made a request, to be closed.
            if (IsTimeout(request.ErrorName)) return PortalResult::TimedOut;
            request.Answered = true;  // the portal made no request
            if (IsAbsence(request.ErrorName)) return PortalResult::NoPortal;
            shell::WriteStderrLine(Backend, "the screenshot portal failed",
                                   ErrorLine(request.ErrorName, request.ErrorText));
            return PortalResult::Refused;
        }

        Response* answer = nullptr;
        const Waited answered = Wait([&] { return (answer = AnswerFor(request)) != nullptr; });
        if (answered != Waited::Ready) return ResultOf(answered);
        request.Answered = true;
        answer->Taken = true;
        if (answer->Code != ResponseSuccess) {
            // A file that came with a failed answer is a picture all the same.
            if (const std::string file = PathOfFileUri(answer->Uri); !file.empty()) DeleteFile(file);
            return answer->Code == ResponseCancelled ? PortalResult::Cancelled : PortalResult::Refused;
        }
        const std::string file = PathOfFileUri(answer->Uri);
        if (file.empty()) return PortalResult::Unreadable;
        const std::vector<OutputPlace>& outputs = request_.Outputs;
        const std::size_t primary = request_.Primary;
        std::string cause;
        const PngRead read = ReadAndDeletePortalPng(
            file, [&](std::int32_t w, std::int32_t h) { return PrimaryInPicture(outputs, primary, w, h); }, picture_,
            [this]() -> std::optional<PngRead> {
                // The deadline and the close signals hold while decoding too.
                if (NowUs() >= endUs_) return PngRead::TimedOut;
                if (request_.CloseSignals != nullptr && request_.CloseSignals->Take()) return PngRead::CloseRequested;
                return std::nullopt;
            },
            &cause);
        switch (read) {
            case PngRead::Read: return PortalResult::Captured;
            case PngRead::TimedOut: return PortalResult::TimedOut;
            case PngRead::CloseRequested: return PortalResult::CloseRequested;
            default: break;
        }
        // Which layouts are understood may not be all there are: the cause
        // says what came, a size among others.
        shell::WriteStderrLine(Backend, "the screenshot portal's picture " + Quoted(file), cause);
        return PortalResult::Unreadable;
    }

    // The first Response the portal sent for this request.
    Response* AnswerFor(const Request& request) {
        for (Response& r : responses_)
            if (!r.Taken && r.Sender == request.Owner && request.OwnsPath(r.Path)) return &r;
        return nullptr;
    }

    Waited Wait(const std::function<bool()>& done) {
        return RunBusUntil(bus_.get(), endUs_, request_.CloseSignals, done);
    }

    // A request left open would answer later and leave its picture behind:
    // each is closed, and the closes' replies awaited a little, so that an
    // answer sent before them is seen.
    void CloseOpenRequests() {
        if (!bus_ || sd_bus_is_ready(bus_.get()) <= 0) return;
        std::vector<Slot> closes;
        int pending = 0;
        for (const auto& request : requests_) {
            if (request->Answered) continue;
            const std::string path = request->Handle.empty() ? request->Predicted : request->Handle;
            sd_bus_slot* rawSlot = nullptr;
            const auto done = [](sd_bus_message*, void* data, sd_bus_error*) {
                --*static_cast<int*>(data);
                return 0;
            };
            if (sd_bus_call_method_async(bus_.get(), &rawSlot, PortalService, path.c_str(), RequestInterface, "Close",
                                         done, &pending, "") >= 0) {
                closes.emplace_back(rawSlot);
                ++pending;
            }
        }
        if (pending == 0) return;
        RunBusUntil(bus_.get(), NowUs() + CloseGraceUs, nullptr, [&pending] { return pending == 0; });
    }

    // The files of answers that came for this caller's requests but were
    // not taken (they came late, or twice) are deleted unread.
    void DeleteUntakenFiles() {
        for (const Response& r : responses_) {
            if (r.Taken) continue;
            const bool ours = std::any_of(requests_.begin(), requests_.end(), [&r](const auto& request) {
                return request->Replied && !request->Owner.empty() && r.Sender == request->Owner &&
                       request->OwnsPath(r.Path);
            });
            if (!ours) continue;
            if (const std::string file = PathOfFileUri(r.Uri); !file.empty()) DeleteFile(file);
        }
    }

    static void DeleteFile(const std::string& file) {
        board::Raster none;
        const PlacePicture nowhere = [](std::int32_t, std::int32_t) { return std::nullopt; };
        ReadAndDeletePortalPng(file, nowhere, none);
    }

    const PortalRequest& request_;
    board::Raster& picture_;
    const std::uint64_t endUs_;
    Bus bus_;
    std::string unique_;
    std::vector<Response> responses_;
    Slot match_;
    std::vector<std::unique_ptr<Request>> requests_;
};

}  // namespace

std::string PathOfFileUri(const std::string& uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return {};
    std::string path;
    for (std::size_t i = scheme.size(); i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            path += char(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    // file://host/path: only this machine's files are readable.
    if (path.empty() || path.front() != '/') return {};
    return path;
}

PortalResult CaptureWithPortal(const PortalRequest& request, board::Raster& picture) {
    return Exchange(request, picture).Run();
}

}  // namespace wayland
