// The server's error as stderr names it: its code always, the core
// protocol's name where the code has one; for an unchecked request, the
// request and resource too, and which of those errors are said at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/x11/display.h"
#include "shell/x11/request_errors.h"
#include "tests/named_case.h"

namespace {

using test_support::PrintTo;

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

xcb_generic_error_t Error(std::uint8_t code, std::uint8_t major, std::uint16_t minor, std::uint32_t resource) {
    xcb_generic_error_t error{};
    error.error_code = code;
    error.major_code = major;
    error.minor_code = minor;
    error.resource_id = resource;
    return error;
}

constexpr std::uint8_t BadWindow = 3, BadMatch = 8, BadDrawable = 9, BadGC = 13;
constexpr std::uint8_t CopyArea = 62, ChangeProperty = 18;
constexpr std::uint32_t Window = 0x200001, Gc = 0x200002;

TEST(RequestErrorText, NamesTheRequestAndTheResource) {
    EXPECT_EQ(x11::RequestErrorText(Error(BadGC, CopyArea, 0, Gc)),
              "X error 13 (BadGC), request 62.0, resource 0x200002");
    // An extension's request: its major opcode and its own minor one.
    EXPECT_EQ(x11::RequestErrorText(Error(150, 140, 3, 0)), "X error 150, request 140.3, resource 0x0");
}

// Which errors of unchecked requests are said, in the order they come.
struct Told {
    xcb_generic_error_t error;
    bool said;
};

struct ToldCase {
    const char* name;
    std::vector<xcb_window_t> gone;  // windows destroyed before the errors came
    std::vector<Told> errors;
};

class RequestErrorsSaid : public testing::TestWithParam<ToldCase> {};

TEST_P(RequestErrorsSaid, OnlyUnexpectedOnesAndEachKindOnce) {
    const ToldCase& c = GetParam();
    x11::RequestErrors errors;
    for (const xcb_window_t window : c.gone) errors.WindowGone(window);
    for (std::size_t i = 0; i < c.errors.size(); ++i) {
        const auto line = errors.LineFor(c.errors[i].error);
        EXPECT_EQ(line.has_value(), c.errors[i].said) << "error " << i;
        if (line) {
            EXPECT_EQ(*line, "the X server refused a request: " + x11::RequestErrorText(c.errors[i].error));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, RequestErrorsSaid,
                         testing::Values(ToldCase{"AnUnexpectedOne", {}, {{Error(BadGC, CopyArea, 0, Gc), true}}},
                                         // A copy that fails on every step is said once; another kind still is.
                                         ToldCase{"TheSameKindOnce",
                                                  {},
                                                  {{Error(BadGC, CopyArea, 0, Gc), true},
                                                   {Error(BadGC, CopyArea, 0, Gc), false},
                                                   {Error(BadGC, 70, 0, Gc), true},
                                                   {Error(BadWindow, ChangeProperty, 0, Window), true}}},
                                         // Another client destroyed the window: what was sent to it meanwhile fails.
                                         ToldCase{"OnAWindowThatIsGone",
                                                  {Window},
                                                  {{Error(BadDrawable, CopyArea, 0, Window), false},
                                                   {Error(BadWindow, ChangeProperty, 0, Window), false},
                                                   {Error(BadGC, CopyArea, 0, Gc), true}}},
                                         // Only a missing window is expected of a gone one, and only of that one.
                                         ToldCase{"OtherErrorsNearAGoneWindow",
                                                  {Window},
                                                  {{Error(BadMatch, CopyArea, 0, Window), true},
                                                   {Error(BadDrawable, CopyArea, 0, Window + 5), true}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RequestErrors, FallSilentPastTheKindsTheyTellApart) {
    x11::RequestErrors errors;
    for (std::uint32_t i = 0; i < x11::RequestErrors::KindsToTell; ++i)
        EXPECT_TRUE(errors.LineFor(Error(BadGC, CopyArea, 0, Gc + i)).has_value()) << i;
    const auto last = errors.LineFor(Error(BadGC, CopyArea, 0, Gc + 100));
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(*last, "the X server refused more requests; further errors are not shown");
    EXPECT_FALSE(errors.LineFor(Error(BadWindow, ChangeProperty, 0, Window)).has_value());
}

}  // namespace
