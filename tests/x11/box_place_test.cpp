// Where the error box goes: in the middle of the primary monitor, as far as
// that monitor lies on the screen; a box beyond the root window is modal and
// out of reach.
#include <gtest/gtest.h>

#include <ostream>

#include "shell/x11/error_box.h"

namespace {

constexpr board::Rect Screen{0, 0, 1024, 768};
constexpr std::int32_t BoxWidth = 200;
constexpr std::int32_t BoxHeight = 80;

struct PlaceCase {
    const char* what;
    board::Rect monitor;
    board::Rect place;
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.what; }

class BoxPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(BoxPlace, IsTheMiddleOfTheMonitorOnTheScreen) {
    const PlaceCase& c = GetParam();
    EXPECT_EQ(x11::BoxPlace(c.monitor, Screen, BoxWidth, BoxHeight), c.place);
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, BoxPlace,
    ::testing::Values(PlaceCase{"the whole screen", Screen, {412, 344, 612, 424}},
                      PlaceCase{"the right half", {512, 0, 1024, 768}, {668, 344, 868, 424}},
                      // A monitor reaching far beyond the screen's right edge: the box
                      // stays in the part of it the screen shows.
                      PlaceCase{"reaching beyond the right edge", {0, 0, 40840, 768}, {412, 344, 612, 424}},
                      PlaceCase{"reaching beyond the top left", {-1000, -500, 512, 384}, {156, 152, 356, 232}},
                      PlaceCase{"wholly beyond the screen", {2000, 0, 3024, 768}, {412, 344, 612, 424}},
                      PlaceCase{"empty", {0, 0, 0, 0}, {412, 344, 612, 424}}));

}  // namespace
