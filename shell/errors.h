// The program's errors: exceptions carrying the system's own messages. The
// application catches them around the form's set-up and around each tick
// and shows their message in the error box; EAbort is dropped silently, and
// EDisplayLost, with no display left to show a box on, ends the process.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace shell {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform ran out of timers, images or drawing surfaces.
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// Loading the stored form description failed.
class EReadError : public Exception {
public:
    using Exception::Exception;
};

// The silent exception: dropped without an error box.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

// The connection to the display is gone: nothing can be shown any more, so
// this one is never put in an error box. The backend throws it out of its
// event loop and its main() ends the process with exit code 1.
class EDisplayLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* SNoTimers = "Not enough timers available";
inline constexpr const char* SOutOfResources = "Out of system resources";
inline constexpr const char* SNoCanvasHandle = "Canvas does not allow drawing";
inline constexpr const char* SOutOfMemory = "Out of memory";
inline constexpr const char* SUnknownError = "Unknown error";

// The text an error box shows for the exception in flight, the one mapping
// of the program's and the platform's exceptions to messages: none for the
// silent EAbort; EDisplayLost passes through, as no box can be shown.
std::optional<std::string> MessageOfCurrentException();

}  // namespace shell
