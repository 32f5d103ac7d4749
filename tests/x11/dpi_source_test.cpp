// The screen's resolution from what the X server tells: Xft.dpi in the
// resource database first, then the screen's height in millimetres, then 96.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>

#include "shell/x11/dpi_source.h"

namespace {

struct DpiCase {
    const char* what;
    std::string resources;
    std::int32_t heightInPixels, heightInMillimetres;
    std::int32_t dpi;
};
void PrintTo(const DpiCase& c, std::ostream* os) { *os << c.what; }

class DpiSource : public ::testing::TestWithParam<DpiCase> {};

TEST_P(DpiSource, GivesTheResolution) {
    const DpiCase& c = GetParam();
    EXPECT_EQ(x11::DpiFromServer(c.resources, c.heightInPixels, c.heightInMillimetres), c.dpi)
        << "resources \"" << c.resources << "\", " << c.heightInPixels << " px in " << c.heightInMillimetres << " mm";
}

// 768 px in 203 mm is 96 dpi, in 163 mm 120 dpi (as Xvfb -dpi 120 sizes it).
INSTANTIATE_TEST_SUITE_P(
    Cases, DpiSource,
    ::testing::Values(
        // Xft.dpi wins over the millimetres.
        DpiCase{"Xft.dpi alone", "Xft.dpi:\t120\n", 768, 203, 120},
        DpiCase{"Xft.dpi without a final newline", "Xft.dpi:\t144", 768, 203, 144},
        DpiCase{"Xft.dpi with a space", "Xft.dpi: 108\n", 768, 163, 108},
        DpiCase{"Xft.dpi among other resources",
                "Xcursor.size:\t24\nXft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 768, 203, 120},
        DpiCase{"Xft.dpi rounded down", "Xft.dpi:\t120.4\n", 768, 203, 120},
        DpiCase{"Xft.dpi rounded up", "Xft.dpi:\t96.5\n", 768, 163, 97},
        DpiCase{"Xft.dpi at its least", "Xft.dpi:\t1\n", 768, 203, 1},
        DpiCase{"Xft.dpi at its most", "Xft.dpi:\t9999\n", 768, 203, 9999},
        DpiCase{"Xft.dpi without millimetres", "Xft.dpi:\t120\n", 768, 0, 120},
        DpiCase{"the first usable Xft.dpi line", "Xft.dpi:\tlarge\nXft.dpi:\t144\nXft.dpi:\t120\n", 768, 203, 144},
        // An Xft.dpi that gives no usable value, or none at all: the millimetres.
        DpiCase{"no resources", "", 768, 163, 120},
        DpiCase{"resources without Xft.dpi", "Xcursor.size:\t24\nXft.antialias:\t1\n", 768, 163, 120},
        DpiCase{"another resource ending in dpi", "Xcursor.dpi:\t144\n", 768, 163, 120},
        DpiCase{"an empty Xft.dpi", "Xft.dpi:\n", 768, 163, 120},
        DpiCase{"Xft.dpi not a number", "Xft.dpi:\tlarge\n", 768, 163, 120},
        DpiCase{"Xft.dpi 0", "Xft.dpi:\t0\n", 768, 163, 120},
        DpiCase{"Xft.dpi under 1", "Xft.dpi:\t0.4\n", 768, 163, 120},
        DpiCase{"Xft.dpi negative", "Xft.dpi:\t-120\n", 768, 163, 120},
        DpiCase{"Xft.dpi 10000", "Xft.dpi:\t10000\n", 768, 163, 120},
        // The millimetres, rounded to the nearest whole dpi.
        DpiCase{"1080 px in 286 mm", "", 1080, 286, 96}, DpiCase{"2160 px in 336 mm", "", 2160, 336, 163},
        DpiCase{"768 px in 203 mm", "", 768, 203, 96},
        // Neither: 96.
        DpiCase{"no resources and no millimetres", "", 768, 0, 96},
        DpiCase{"an unusable Xft.dpi and no millimetres", "Xft.dpi:\t0\n", 1080, 0, 96}),
    [](const ::testing::TestParamInfo<DpiCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

}  // namespace
