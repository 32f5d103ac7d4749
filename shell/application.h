// The application object and the main routine: create the main form, run the
// event loop until the main window is closed, show escaping errors in the
// error box.
#pragma once

#include <string>

#include "shell/platform.h"

namespace shell {

// The whole program on one platform. Returns the process's exit code: 0 after
// a close request, 1 when the stored form description failed to load.
int RunJumbrel(Platform& platform);

// The error box's text for an exception's message: a full stop appended when
// the message does not end in one.
std::string ErrorBoxText(const std::string& message);

}  // namespace shell
