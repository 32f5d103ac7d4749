// The portal's PNG, read as outside input: the file named in its answer is
// opened without following a link and without blocking, read only when it
// is a regular file, believed only for a size the outputs could make, and
// decoded row by row into the primary output's picture, under a watch that
// may stop it every few dozen rows. Only a file that
// turned out to be a PNG is deleted afterwards: a picture of the screen must
// not stay on disk, and nothing else named in an answer is the program's.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "board/raster.h"
#include "shell/wayland/portal_layout.h"

namespace wayland {

enum class PngRead {
    Read,            // the picture holds the primary output; the file is deleted
    NoFile,          // no regular file could be opened there; left alone
    NoPng,           // a file, but no PNG; left alone
    Unfit,           // a PNG of a size the outputs could not make, or one not read row by row; deleted
    Damaged,         // a PNG that ended or broke before the rows needed; deleted
    TimedOut,        // the watch stopped the reading at the deadline; deleted
    CloseRequested,  // the watch stopped the reading for a close request; deleted
};

// Where the primary output lies in a picture of the given size; nothing
// when a picture of that size is not to be read.
using PlacePicture = std::function<std::optional<PictureCut>(std::int32_t width, std::int32_t height)>;

// Asked before the first row and then every few dozen: nothing to go on,
// else TimedOut or CloseRequested to stop.
using WatchPngReading = std::function<std::optional<PngRead>()>;

// Reads the PNG at `path` into `picture` (its primary output from the cut
// `place` gives, clipped to the picture's size) and deletes the file when
// it is a PNG, read or not. Where it is not read nor stopped, `cause`, when
// given, gets why: "cannot open it: No such file or directory".
PngRead ReadAndDeletePortalPng(const std::string& path, const PlacePicture& place, board::Raster& picture,
                               const WatchPngReading& watch = {}, std::string* cause = nullptr);

}  // namespace wayland
