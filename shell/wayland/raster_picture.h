// A picture the display keeps, here in the program's own memory: pixels that
// never change once captured or uploaded, and fills laid over them. The first
// board is the screen's picture with the grid lines over it, so the two share
// their pixels and the screen is held once. Both are shared with the paint
// history, which may replay from them after the program let them go. A new
// picture is white without any memory of its own until something reads or
// writes it: the screen's picture gets the capture's memory instead.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "board/raster.h"
#include "shell/platform.h"
#include "shell/wayland/paint_history.h"

namespace wayland {

// White pixels of that size in memory of their own; throws
// shell::EOutOfResources when there is no memory for them.
std::shared_ptr<board::Raster> NewRaster(std::int32_t width, std::int32_t height);

class RasterPicture final : public shell::DisplayPicture {
public:
    RasterPicture(std::int32_t width, std::int32_t height);
    explicit RasterPicture(std::shared_ptr<board::Raster> pixels,
                           std::shared_ptr<const std::vector<Fill>> overlay = nullptr);

    // A white picture; throws shell::EOutOfResources when it could never be held.
    static std::unique_ptr<RasterPicture> Create(std::int32_t width, std::int32_t height);
    // A picture of `image`'s pixels, copied.
    static std::unique_ptr<RasterPicture> Upload(const board::Raster& image);
    // The same pixels and fills: neither picture ever writes the pixels
    // again, only lays fills over them.
    std::unique_ptr<RasterPicture> Copy() const;

    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    const std::shared_ptr<board::Raster>& Pixels() const;
    const std::shared_ptr<const std::vector<Fill>>& Overlay() const { return overlay_; }

    // The pixels, to be written: a copy of its own first if another picture shares them.
    board::Raster& OwnPixels();
    // Pixels of the picture's size, from elsewhere, in place of its own.
    void Adopt(std::shared_ptr<board::Raster> pixels) { pixels_ = std::move(pixels); }
    // Lays fills over the picture; the pictures and paints made before keep theirs.
    void AddFills(std::span<const board::Rect> rects, board::Pixel color);

private:
    std::int32_t width_;
    std::int32_t height_;
    mutable std::shared_ptr<board::Raster> pixels_;
    std::shared_ptr<const std::vector<Fill>> overlay_;
};

// The backend's pictures are all RasterPictures.
inline const RasterPicture& PictureOf(const shell::DisplayPicture& picture) {
    return static_cast<const RasterPicture&>(picture);
}
inline RasterPicture& PictureOf(shell::DisplayPicture& picture) { return static_cast<RasterPicture&>(picture); }

}  // namespace wayland
