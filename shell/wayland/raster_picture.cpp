/*
 * Holds a picture as shared pixels and a separate shared list of fills. The pixels are allocated
 * white on first need in Pixels(), which Copy() and OwnPixels() also go through. OwnPixels()
 * duplicates them only while another holder shares them, whereas AddFills() leaves the pixels
 * alone and swaps in an extended list.
 */
#include "shell/wayland/raster_picture.h"

#include <algorithm>
#include <climits>
#include <new>

#include "shell/errors.h"

namespace wayland {

std::shared_ptr<board::Raster> NewRaster(std::int32_t width, std::int32_t height) {
    try {
        return std::make_shared<board::Raster>(width, height, board::clWhite);
    } catch (const std::bad_alloc&) {
        throw shell::EOutOfResources(shell::SOutOfResources);
    }
}

RasterPicture::RasterPicture(std::int32_t width, std::int32_t height)
    : width_(std::max(0, width)), height_(std::max(0, height)) {}

// `pixels` must not be null: both sizes are read from it before it is moved, an order set by the
// members' declaration.
RasterPicture::RasterPicture(std::shared_ptr<board::Raster> pixels, std::shared_ptr<const std::vector<Fill>> overlay)
    : width_(pixels->Width()), height_(pixels->Height()), pixels_(std::move(pixels)), overlay_(std::move(overlay)) {}

// The product is taken in 64 bits, so it cannot overflow: 23170 x 23170 passes, 23171 x 23171
// throws.
std::unique_ptr<RasterPicture> RasterPicture::Create(std::int32_t width, std::int32_t height) {
    // Checked now, so that a picture too big fails where the program asks for it.
    if (std::int64_t(std::max(0, width)) * std::max(0, height) > std::int64_t(INT32_MAX / 4))
        throw shell::EOutOfResources(shell::SOutOfResources);
    return std::make_unique<RasterPicture>(width, height);
}

std::unique_ptr<RasterPicture> RasterPicture::Upload(const board::Raster& image) {
    auto copy = NewRaster(image.Width(), image.Height());
    if (!copy->IsEmpty()) copy->AssignPixels(image);
    return std::make_unique<RasterPicture>(std::move(copy));
}

std::unique_ptr<RasterPicture> RasterPicture::Copy() const {
    return std::make_unique<RasterPicture>(Pixels(), Overlay());
}

const std::shared_ptr<board::Raster>& RasterPicture::Pixels() const {
    if (!pixels_) pixels_ = NewRaster(width_, height_);
    return pixels_;
}

board::Raster& RasterPicture::OwnPixels() {
    // The count is 0 before any allocation, so such a picture skips the copy and Pixels() makes it
    // white.
    if (pixels_.use_count() > 1) {
        auto own = NewRaster(width_, height_);
        if (!own->IsEmpty()) own->AssignPixels(*pixels_);
        pixels_ = std::move(own);
    }
    return *Pixels();
}

void RasterPicture::AddFills(std::span<const board::Rect> rects, board::Pixel color) {
    // Built as a new list because other holders may still read the old one.
    auto fills = overlay_ ? std::make_shared<std::vector<Fill>>(*overlay_) : std::make_shared<std::vector<Fill>>();
    for (const board::Rect& r : rects)
        if (const board::Rect clipped = board::Intersect(r, Bounds()); !clipped.IsEmpty())
            fills->push_back({clipped, color});
    overlay_ = std::move(fills);
}

}  // namespace wayland
