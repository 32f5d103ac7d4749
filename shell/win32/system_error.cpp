/*
 * Turns a Win32 error code into trimmed text and throws it as the out-of-resources error.
 */
#include "shell/win32/system_error.h"

#include "shell/errors.h"

namespace win32 {

std::string SystemErrorMessage(DWORD code) {
    if (code == 0) return {};
    char* buffer = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string message = length != 0 && buffer != nullptr ? std::string(buffer, length) : std::string();
    // FormatMessageA allocated this buffer; LocalFree accepts the null left by a failure.
    LocalFree(buffer);
    // Unsigned, so that accented letters above 127 do not compare as negative and get trimmed like
    // blanks.
    while (!message.empty() && (static_cast<unsigned char>(message.back()) <= ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

void ThrowOutOfResources() {
    const std::string message = SystemErrorMessage(GetLastError());
    throw shell::EOutOfResources(message.empty() ? shell::SOutOfResources : message);
}

}  // namespace win32
