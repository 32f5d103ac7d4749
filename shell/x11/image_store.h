// The board's pictures on X and the images put to it. The screen's picture,
// the first board and the tile are pixmaps of the root window's depth, so the
// screen's pixels go from the root window into a pixmap and from there into
// the main window without ever leaving the server, exactly as captured. Only
// images painted in memory (the tile, the error box) travel through the
// connection, converted to the display's format.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "board/arrangement.h"
#include "board/raster.h"
#include "shell/platform.h"
#include "shell/x11/display.h"
#include "shell/x11/pixel_format.h"
#include "shell/x11/server_objects.h"

namespace x11 {

class ImageStore {
public:
    explicit ImageStore(Display& display);
    ~ImageStore();
    ImageStore(const ImageStore&) = delete;
    ImageStore& operator=(const ImageStore&) = delete;

    // A white pixmap; its white is laid down only where nothing else covers
    // it before it is first used (a capture covers it all). Throws shell::EOutOfResources when the server has no
    // room for it; sizes below 1 give an empty picture.
    std::unique_ptr<shell::DisplayPicture> Create(std::int32_t width, std::int32_t height);
    // The root window's pixels from `origin` at the picture's size, windows
    // on it included. What lies beyond the root window stays as it was.
    void Capture(shell::DisplayPicture& picture, std::int32_t originX, std::int32_t originY);
    // A pixmap of its own with the size and pixels of `source`. The pixels
    // are copied when they are first needed: at the first paint from the
    // copy after the server has carried out the first one (which takes them
    // from `source`), when the copy is read or overwritten, or when `source`
    // changes.
    std::unique_ptr<shell::DisplayPicture> Copy(const shell::DisplayPicture& source);
    void Fill(shell::DisplayPicture& picture, std::span<const board::Rect> rects, board::Pixel color);
    // A pixmap holding `image`, converted to the display's format.
    std::unique_ptr<shell::DisplayPicture> Upload(const board::Raster& image);
    // Paints `window` by these copies, from `firstBoard` or from `tile`.
    void Present(xcb_window_t window, xcb_gcontext_t gc, const shell::DisplayPicture& firstBoard,
                 const shell::DisplayPicture& tile, std::span<const board::CellCopy> copies);
    // Sends these areas of an image in memory to the same place in `drawable`.
    void Put(xcb_drawable_t drawable, xcb_gcontext_t gc, const board::Raster& image,
             std::span<const board::Rect> areas);

    // The display's pixel value of a colour; on a display whose pixels the
    // program cannot lay out, only its black and white are right.
    std::uint32_t ServerPixel(board::Pixel color) const;

private:
    struct Link;
    struct ServerPixmap;
    struct LaterFill;
    class Pixmap;

    // A pixmap whose pixels are not set yet.
    std::unique_ptr<Pixmap> CreateUnset(std::int32_t width, std::int32_t height);
    // Fills a picture whose white is still pending.
    void LayWhite(const Pixmap& pixmap);
    // Makes the copy a picture waits for, with what was drawn on it since.
    void MakeCopy(const Pixmap& pixmap);
    // Makes the copy a picture waits for once the server has shown the
    // window's first paint from its source.
    void MakeCopyOnceShown(const Pixmap& pixmap);
    // Makes the copy still to be made of `source`, if any.
    void MakeCopiesOf(const Pixmap& source);
    // Fills rectangles_ of `drawable` in `pixel`.
    void SendFill(xcb_drawable_t drawable, std::uint32_t pixel);
    // What was drawn on a waiting picture, within the source of `copy`, at its target in `window`.
    void DrawLaterFills(xcb_window_t window, const Pixmap& source, const board::CellCopy& copy);
    void PutInBands(xcb_drawable_t drawable, xcb_gcontext_t gc, const board::Raster& image, const board::Rect& area);
    std::int32_t RowsPerBand(std::int32_t width) const;
    void SetForeground(std::uint32_t pixel);

    Display& display_;
    std::optional<PixelFormat> format_;
    std::shared_ptr<Link> link_;
    // For everything drawn into pixmaps: windows on the root are part of a
    // capture, and no copy asks for exposures.
    OwnedGc gc_;
    std::optional<std::uint32_t> foreground_;
    std::vector<std::uint8_t> band_;           // reused for converted pixels
    std::vector<xcb_rectangle_t> rectangles_;  // reused for fills
};

}  // namespace x11
