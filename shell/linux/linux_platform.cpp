/*
 * Answers clock and title requests through the process helpers and makes the program's in-memory
 * images.
 */
#include "shell/linux/linux_platform.h"

#include <new>

#include "shell/errors.h"
#include "shell/linux/process_info.h"

namespace linux_desktop {

board::UtcTimeOfDay LinuxPlatform::GetUtcTimeOfDay() { return UtcTimeOfDay(); }

std::string LinuxPlatform::GetApplicationTitle() { return ApplicationTitle(); }

board::Raster LinuxPlatform::CreateImage(std::int32_t width, std::int32_t height) {
    try {
        return board::Raster(width, height, board::clWhite);
    } catch (const std::bad_alloc&) {
        // Callers are promised EOutOfResources, so a failed allocation must not leave here as
        // bad_alloc.
        throw shell::EOutOfResources(shell::SOutOfResources);
    }
}

}  // namespace linux_desktop
