// What goes to stderr when the system fails the program: one line naming
// the backend, what it was doing, and the system's own detail (errno's text,
// an X error code). The error box's texts are not these: they stay the
// program's messages, mapped once by MessageOfCurrentException.
//
//   X11: cannot wait for events: Interrupted system call
//   X11: lost the connection to display ":0"
#pragma once

#include <string>
#include <string_view>

namespace shell {

// "<backend>: <what>", then ": <detail>" when there is one.
std::string OsErrorLine(std::string_view backend, std::string_view what, std::string_view detail = {});

// That line and its newline on stderr, in one write.
void ReportOsError(std::string_view backend, std::string_view what, std::string_view detail = {});

// The system's text for an errno value.
std::string ErrnoText(int error);

}  // namespace shell
