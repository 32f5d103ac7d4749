/*
 * Builds the one-line text of a system failure and writes it to stderr.
 */
#include "shell/os_error.h"

#include <cstdio>
#include <cstring>

namespace shell {

std::string OsErrorLine(std::string_view backend, std::string_view what, std::string_view detail) {
    std::string line;
    // The 4 is room for two ": " separators.
    line.reserve(backend.size() + what.size() + detail.size() + 4);
    line.append(backend).append(": ").append(what);
    if (!detail.empty()) line.append(": ").append(detail);
    return line;
}

void ReportOsError(std::string_view backend, std::string_view what, std::string_view detail) {
    // The newline is joined on first, so a single fwrite carries the whole line.
    const std::string line = OsErrorLine(backend, what, detail) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace shell
