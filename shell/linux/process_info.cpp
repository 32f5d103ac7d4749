/*
 * Derives the application title from the running executable's path and splits the real-time clock
 * into a UTC time of day.
 */
#include "shell/linux/process_info.h"

#include <time.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

namespace linux_desktop {

namespace {

constexpr std::int64_t SecondsPerDay = 24 * 60 * 60;
constexpr std::int64_t NanosecondsPerMillisecond = 1000000;

}  // namespace

std::string ApplicationTitle() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without a readable link or a usable stem, the C library's short invocation name serves
    // instead.
    if (error || exe.stem().empty()) return program_invocation_short_name;
    return exe.stem().string();
}

board::UtcTimeOfDay UtcTimeOfDay() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The remainder keeps the sign of a time before 1970: -1 stays -1, and adding a day gives
    // 86399, or 23:59:59.
    const std::int64_t seconds = ((std::int64_t(now.tv_sec) % SecondsPerDay) + SecondsPerDay) % SecondsPerDay;
    return {.Hour = std::int32_t(seconds / 3600),
            .Minute = std::int32_t(seconds / 60 % 60),
            .Second = std::int32_t(seconds % 60),
            .Millisecond = std::int32_t(now.tv_nsec / NanosecondsPerMillisecond)};
}

}  // namespace linux_desktop
