// Opening the X display with a deadline: libxcb connects and reads the
// server's set-up reply in calls that block until the server answers, so
// the connection and the backend's first round trips run on a thread of
// their own while the program waits for them, the deadline and the close
// signals. libxcb keeps all of its own ways of finding the server and its
// authorisation (DISPLAY, XAUTHORITY).
#pragma once

#include <memory>
#include <string>

#include "shell/linux/bounded_wait.h"
#include "shell/x11/display.h"

namespace x11 {

struct OpenedDisplay {
    std::unique_ptr<Display> Opened;  // null when it did not open
    bool CloseRequested = false;      // a close signal came first
    // Why it did not open, for the stderr line after "cannot open display
    // ":0"" (empty when it did or a close signal came), or the whole line
    // when the server did not answer in time.
    std::string Failure;
    bool TimedOut = false;
};

// Opens the display `name` (DISPLAY's value, for messages; libxcb reads
// DISPLAY itself) and builds the Display on it, within `deadline`, while
// `close`'s signals end the wait. What the Display's construction throws
// is thrown here.
OpenedDisplay OpenDisplay(const std::string& name, linux_desktop::Deadline deadline,
                          linux_desktop::CloseSignals& close);

// The cause of a connection libxcb refused, as the stderr line says it:
// `refusal` is the server's reason as libxcb wrote it ("Authorization
// required, ..."), empty when the server never answered; `socketError` the
// errno libxcb left; `xcbText` ConnectionErrorText's. `xauthority` is
// XAUTHORITY's value, null when it is not set.
std::string RefusedConnectionCause(const std::string& refusal, int socketError, std::string_view xcbText,
                                   const char* xauthority);

}  // namespace x11
