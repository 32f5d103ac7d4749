/*
 * Works out the vertical resolution from text and numbers already fetched, without talking to the
 * server; the user's setting outranks the measured size.
 */
#include "shell/x11/dpi_source.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "board/font_design.h"

namespace x11 {

namespace {

constexpr double MillimetresPerInch = 25.4;

// "Xft.dpi:\t120" somewhere in the resource database's text.
std::optional<std::int32_t> XftDpi(std::string_view resources) {
    constexpr std::string_view key = "Xft.dpi:";
    std::size_t lineStart = 0;
    while (lineStart < resources.size()) {
        std::size_t lineEnd = resources.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = resources.size();
        const std::string_view line = resources.substr(lineStart, lineEnd - lineStart);
        if (line.starts_with(key)) {
            const std::string value(line.substr(key.size()));
            char* end = nullptr;
            const double dpi = std::strtod(value.c_str(), &end);
            // strtod skips the tab before the number. A line without a number, or with one out of
            // range, does not end the search: a later line may still count.
            if (end != value.c_str() && dpi >= 1 && dpi < 10000) return std::int32_t(std::lround(dpi));
        }
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

}  // namespace

std::int32_t DpiFromServer(std::string_view resources, std::int32_t heightInPixels, std::int32_t heightInMillimetres) {
    if (const auto dpi = XftDpi(resources)) return *dpi;
    // The test also prevents a division by zero. 1080 pixels on 286 mm give 1080 * 25.4 / 286 =
    // 95.9, so 96.
    if (heightInMillimetres > 0)
        return std::int32_t(std::lround(double(heightInPixels) * MillimetresPerInch / heightInMillimetres));
    return board::DefaultDpi;
}

}  // namespace x11
