// Writes a raster as an 8-bit RGB PNG file.
#pragma once

#include <filesystem>
#include <string>

#include "board/raster.h"

namespace tools {

// Returns an empty string on success, otherwise what went wrong.
std::string WritePng(const board::Raster& picture, const std::filesystem::path& file);

}  // namespace tools
