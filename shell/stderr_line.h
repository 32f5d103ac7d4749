// The one shape of a line on stderr: who speaks (the backend, or the
// program's title for an error box's text that no box shows), what failed
// or what came, and the detail when there is one (errno's text, an X error
// code, the portal's picture's size). The error box's texts are not these: they stay
// the program's messages, mapped once by MessageOfCurrentException.
//
//   X11: cannot wait for events: Interrupted system call
//   X11: lost the connection to display ":0"
#pragma once

#include <string>
#include <string_view>

namespace shell {

// "<backend>: <what>", then ": <detail>" when there is one.
std::string StderrLine(std::string_view backend, std::string_view what, std::string_view detail = {});

// That line and its newline on stderr, in one write.
void WriteStderrLine(std::string_view backend, std::string_view what, std::string_view detail = {});

// The system's text for an errno value.
std::string ErrnoText(int error);

}  // namespace shell
