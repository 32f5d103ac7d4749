/*
 * Builds the backend's error lines in StderrLine, which WriteStderrLine sends out with a newline,
 * flushed at once.
 */
#include "shell/stderr_line.h"

#include <cstdio>
#include <cstring>

namespace shell {

std::string StderrLine(std::string_view backend, std::string_view what, std::string_view detail) {
    std::string line;
    // The 4 covers both ": " separators; without a detail, two bytes stay unused.
    line.reserve(backend.size() + what.size() + detail.size() + 4);
    line.append(backend).append(": ").append(what);
    if (!detail.empty()) line.append(": ").append(detail);
    return line;
}

void WriteStderrLine(std::string_view backend, std::string_view what, std::string_view detail) {
    const std::string line = StderrLine(backend, what, detail) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace shell
