// The server's error as stderr names it: its code always, the core
// protocol's name where the code has one.
#include <gtest/gtest.h>

#include <string>

#include "shell/x11/display.h"

namespace {

struct ErrorCase {
    std::uint8_t code;
    const char* text;
};

TEST(XErrorText, NamesTheCoreErrorsAndOnlyThem) {
    const ErrorCase cases[] = {
        {1, "X error 1 (BadRequest)"},           // the first of the table
        {11, "X error 11 (BadAlloc)"},           // a pixmap the server has no room for
        {17, "X error 17 (BadImplementation)"},  // the last of the table
        {18, "X error 18"},                      // past it: an extension's
        {0, "X error 0"},
        {255, "X error 255"},
    };
    for (const ErrorCase& c : cases) {
        xcb_generic_error_t error{};
        error.error_code = c.code;
        EXPECT_EQ(x11::XErrorText(error), c.text) << int(c.code);
    }
}

}  // namespace
