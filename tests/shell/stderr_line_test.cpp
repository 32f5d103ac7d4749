// The one shape of a line on stderr: the backend, what failed, the system's
// reason when it gave one.
#include <gtest/gtest.h>

#include <cerrno>

#include "shell/stderr_line.h"

namespace {

TEST(StderrLine, BackendWhatAndDetail) {
    EXPECT_EQ(shell::StderrLine("X11", "cannot wait for events", shell::ErrnoText(EINTR)),
              "X11: cannot wait for events: Interrupted system call");
    // Without a detail, no dangling separator.
    EXPECT_EQ(shell::StderrLine("X11", "lost the connection to display \":0\""),
              "X11: lost the connection to display \":0\"");
    EXPECT_EQ(shell::StderrLine("Wayland", "cannot create a timer", shell::ErrnoText(EMFILE)),
              "Wayland: cannot create a timer: Too many open files");
}

}  // namespace
