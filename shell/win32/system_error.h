// The system's own words for a failed Win32 call, and the out-of-resources
// error the program reports when an image or a timer cannot be had.
#pragma once

#include <windows.h>

#include <string>

namespace win32 {

// The system's message for an error code, without trailing blanks or full
// stop (the error box adds its own); empty when the system has none.
std::string SystemErrorMessage(DWORD code);

// Throws shell::EOutOfResources with the message for GetLastError(), or with
// "Out of system resources" when there is no last error or no text for it.
[[noreturn]] void ThrowOutOfResources();

}  // namespace win32
