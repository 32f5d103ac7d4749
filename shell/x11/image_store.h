// The board's images on X: where they live and how pixels travel between
// them and the server. With MIT-SHM and a 0x00RRGGBB display an image is a
// private shared segment, so the capture lands in it and a present reads
// from it with no copy on our side; otherwise images are plain memory and
// pixels go through the connection in bands, converted to the display's
// format.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "board/raster.h"
#include "shell/x11/display.h"
#include "shell/x11/pixel_format.h"

namespace x11 {

class ImageStore {
public:
    explicit ImageStore(Display& display);
    ~ImageStore();
    ImageStore(const ImageStore&) = delete;
    ImageStore& operator=(const ImageStore&) = delete;

    bool UsesSharedMemory() const { return shmUsable_; }

    // A white image. Throws shell::EOutOfResources when there is no memory for it.
    board::Raster Create(std::int32_t width, std::int32_t height);
    // An image with the size and pixels of `source`, written once.
    board::Raster Copy(const board::Raster& source);
    // The root window's pixels from `origin` at the image's size. On failure
    // the image keeps its pixels.
    void Capture(board::Raster& image, std::int32_t originX, std::int32_t originY);
    // Sends these areas of `picture` to the same place in `drawable`. Returns
    // true when a shared-memory completion event will follow the last put:
    // until then the picture's pixels must not change.
    bool Put(xcb_drawable_t drawable, xcb_gcontext_t gc, const board::Raster& picture,
             std::span<const board::Rect> areas);

    bool IsPutCompletion(const xcb_generic_event_t& event) const;
    // An error for one of our shared-memory puts (its window is gone, say):
    // no completion will come for it.
    bool IsPutError(const xcb_generic_error_t& error) const;

private:
    struct Segment;
    struct Link;

    std::shared_ptr<Segment> SegmentOf(const board::Raster& image) const;
    // A shared image whose pixels are not set yet; empty when there is none.
    board::Raster CreateShared(std::int32_t width, std::int32_t height);
    board::Raster CreatePlain(std::int32_t width, std::int32_t height);
    bool CaptureShared(Segment& segment, board::Raster& image, std::int32_t originX, std::int32_t originY);
    void CaptureInBands(board::Raster& image, std::int32_t originX, std::int32_t originY);
    void PutInBands(xcb_drawable_t drawable, xcb_gcontext_t gc, const board::Raster& picture, const board::Rect& area);
    std::int32_t RowsPerBand(std::int32_t width) const;

    Display& display_;
    std::optional<PixelFormat> format_;
    bool shmUsable_ = false;
    std::uint8_t shmMajorOpcode_ = 0;
    std::uint8_t shmFirstEvent_ = 0;
    std::shared_ptr<Link> link_;
    std::vector<std::weak_ptr<Segment>> segments_;
    std::vector<std::uint8_t> band_;  // reused for converted pixels
    std::vector<board::Rect> clipped_;  // reused for the areas of a shared put
    // A shared image of the last capture's size, made while the server
    // captured, for the copy of the capture that follows.
    board::Raster spare_;
};

}  // namespace x11
