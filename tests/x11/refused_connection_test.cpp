// The cause of a connection that did not open, as the stderr line names it:
// libxcb's own reason, the server's refusal (with XAUTHORITY where the
// refusal is about authorisation), the socket's errno only where the socket
// itself failed, and never the errno libxcb's reads leave behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "shell/x11/open_display.h"
#include "tests/named_case.h"

namespace {

using test_support::PrintTo;

struct Case {
    const char* name;
    const char* refusal;  // what libxcb wrote of the server's answer
    int socketError;
    const char* xcbText;
    const char* xauthority;  // null: not set
    const char* cause;
};

class RefusedConnection : public testing::TestWithParam<Case> {};

TEST_P(RefusedConnection, NamesTheCause) {
    const Case& c = GetParam();
    EXPECT_EQ(x11::RefusedConnectionCause(c.refusal, c.socketError, c.xcbText, c.xauthority), c.cause);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, RefusedConnection,
    testing::Values(
        Case{"NoCookieWithXauthoritySet", "Authorization required, but no authorization protocol specified\n", EAGAIN,
             "", "/run/user/1000/.mutter-Xwaylandauth.AB12",
             "the X server refused the connection: Authorization required, but no authorization protocol "
             "specified; XAUTHORITY names \"/run/user/1000/.mutter-Xwaylandauth.AB12\""},
        Case{"WrongCookieWithoutXauthority", "Invalid MIT-MAGIC-COOKIE-1 key\n", 0, "", nullptr,
             "the X server refused the connection: Invalid MIT-MAGIC-COOKIE-1 key; XAUTHORITY is not set"},
        Case{"NoProtocolWithXauthorityEmpty", "No protocol specified\n", EAGAIN, "", "",
             "the X server refused the connection: No protocol specified; XAUTHORITY is not set"},
        Case{"RefusedForAnotherReason", "Maximum number of clients reached\n", EAGAIN, "", "/x",
             "the X server refused the connection: Maximum number of clients reached"},
        Case{"XauthorityWithAControlCharacter", "Invalid MIT-MAGIC-COOKIE-1 key\n", 0, "", "/tmp/a\nb",
             "the X server refused the connection: Invalid MIT-MAGIC-COOKIE-1 key; XAUTHORITY names \"/tmp/a b\""},
        Case{"NoServerOnTheSocket", "", ENOENT, "", nullptr, "No such file or directory"},
        Case{"ServerRefusedTheSocket", "", ECONNREFUSED, "", nullptr, "Connection refused"},
        Case{"ClosedWithoutAnswerLeavesEagain", "", EAGAIN, "", nullptr,
             "the X server closed the connection before it answered"},
        Case{"ClosedWithoutAnswerLeavesNothing", "", 0, "", nullptr,
             "the X server closed the connection before it answered"},
        Case{"LibxcbSaysMore", "", EAGAIN, "the display's name cannot be parsed", nullptr,
             "the display's name cannot be parsed"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
