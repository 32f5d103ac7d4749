#include "shell/x11/open_display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "shell/linux/unique_fd.h"
#include "shell/stderr_line.h"

namespace x11 {

namespace {

using linux_desktop::UniqueFd;

// What the connecting thread leaves for the program; shared, as the program
// may give up on it while it still waits for the server.
struct Attempt {
    std::string Name;
    UniqueFd Done;  // an eventfd, written once the attempt is over
    // Written by the thread before Done, read by the program after it.
    std::unique_ptr<Display> Opened;
    std::exception_ptr Thrown;
    bool Failed = false;
    int SocketError = 0;
    std::string XcbText;
    // Set last: what the thread wrote is the program's to read.
    std::atomic<bool> Finished = false;
};

void Connect(const std::shared_ptr<Attempt>& attempt) {
    int screen = 0;
    errno = 0;
    UniqueConnection connection(xcb_connect(nullptr, &screen));
    attempt->SocketError = errno;
    if (xcb_connection_has_error(connection.get()) != 0) {
        attempt->Failed = true;
        attempt->XcbText = ConnectionErrorText(connection.get());
    } else {
        try {
            attempt->Opened = std::make_unique<Display>(std::move(connection), screen, attempt->Name);
        } catch (...) {
            attempt->Thrown = std::current_exception();
        }
    }
    attempt->Finished.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(attempt->Done.Get(), &one, sizeof one);
}

// libxcb writes the server's reason for refusing a connection straight on
// stderr. While the connection is made, stderr is a pipe that keeps it, so
// that it becomes part of the program's one line.
class KeptStderr {
public:
    KeptStderr() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
        UniqueFd readEnd(ends[0]), writeEnd(ends[1]);
        saved_.Reset(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0));
        if (!saved_ || dup2(writeEnd.Get(), STDERR_FILENO) < 0) {
            saved_.Reset();
            return;
        }
        kept_ = std::move(readEnd);
    }
    KeptStderr(const KeptStderr&) = delete;
    KeptStderr& operator=(const KeptStderr&) = delete;
    ~KeptStderr() { Restore(); }

    // Gives stderr back; what was written on it until now, at most a pipe's worth.
    std::string Restore() {
        std::string text;
        if (!saved_) return text;
        dup2(saved_.Get(), STDERR_FILENO);
        saved_.Reset();
        char buffer[1024];
        for (ssize_t n; (n = read(kept_.Get(), buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
        kept_.Reset();
        return text;
    }

private:
    UniqueFd saved_;
    UniqueFd kept_;
};

// The server's reason on one line, without control characters.
std::string OneLine(const std::string& text) {
    std::string line;
    for (const char c : text) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

bool Mentions(const std::string& text, std::string_view word) {
    const auto found = std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return found != text.end();
}

// Whether the server's reason is about the client's authorisation: no
// cookie, a wrong one ("Invalid MIT-MAGIC-COOKIE-1 key"), or none of an
// accepted kind ("No protocol specified").
bool AboutAuthorisation(const std::string& reason) {
    return Mentions(reason, "auth") || Mentions(reason, "cookie") || Mentions(reason, "protocol specified");
}

}  // namespace

std::string RefusedConnectionCause(const std::string& refusal, int socketError, std::string_view xcbText,
                                   const char* xauthority) {
    if (!xcbText.empty()) return std::string(xcbText);
    if (const std::string reason = OneLine(refusal); !reason.empty()) {
        std::string cause = "the X server refused the connection: " + reason;
        if (AboutAuthorisation(reason)) {
            if (xauthority == nullptr || *xauthority == '\0') cause += "; XAUTHORITY is not set";
            else cause += "; XAUTHORITY names \"" + OneLine(xauthority) + "\"";
        }
        return cause;
    }
    // The socket's own connect failed: its errno says why. What libxcb's
    // reads of a connected socket leave (EAGAIN, or nothing) says nothing.
    if (socketError != 0 && socketError != EAGAIN && socketError != EWOULDBLOCK) return shell::ErrnoText(socketError);
    return "the X server closed the connection before it answered";
}

OpenedDisplay OpenDisplay(const std::string& name, linux_desktop::Deadline deadline,
                          linux_desktop::CloseSignals& close) {
    auto attempt = std::make_shared<Attempt>();
    attempt->Name = name;
    attempt->Done.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!attempt->Done) return {nullptr, false, shell::ErrnoText(errno), false};
    KeptStderr stderrKept;
    // The thread is born with the close signals blocked, as this one has
    // them: they stay for the signalfd to read.
    try {
        std::thread(Connect, attempt).detach();
    } catch (const std::system_error& e) {
        stderrKept.Restore();
        return {nullptr, false, shell::ErrnoText(e.code().value()), false};
    }
    pollfd done{attempt->Done.Get(), POLLIN, 0};
    const linux_desktop::Waited waited = linux_desktop::WaitFor({&done, 1}, deadline, &close);
    const int waitError = errno;
    const std::string refusal = stderrKept.Restore();
    // Past the deadline or after a close signal the thread is left waiting
    // for the server; the program ends without it.
    switch (waited) {
        case linux_desktop::Waited::Close: return {nullptr, true, {}, false};
        case linux_desktop::Waited::Deadline: return {nullptr, false, "display \"" + name + "\" did not answer", true};
        case linux_desktop::Waited::Failed: return {nullptr, false, shell::ErrnoText(waitError), false};
        case linux_desktop::Waited::Ready: break;
    }
    if (!attempt->Finished.load(std::memory_order_acquire))
        return {nullptr, false, "display \"" + name + "\" did not answer", true};
    if (attempt->Thrown) std::rethrow_exception(attempt->Thrown);
    if (attempt->Opened) return {std::move(attempt->Opened), false, {}, false};
    return {nullptr, false,
            RefusedConnectionCause(refusal, attempt->SocketError, attempt->XcbText, std::getenv("XAUTHORITY")), false};
}

}  // namespace x11
