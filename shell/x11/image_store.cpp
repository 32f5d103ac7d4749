#include "shell/x11/image_store.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "shell/errors.h"
#include "shell/os_error.h"

namespace x11 {

namespace {

// X coordinates are 16-bit signed: a pixmap any bigger could not be drawn on whole.
constexpr std::int32_t MaxPictureSide = INT16_MAX;
// A band of converted pixels is at most this big, whatever the server would take.
constexpr std::size_t BandLimitBytes = std::size_t(1) << 20;
// Room for the request header of a PutImage.
constexpr std::size_t PutImageHeaderBytes = 64;
// Room for the request header of a PolyFillRectangle.
constexpr std::size_t FillHeaderBytes = 16;

xcb_rectangle_t ToX(const board::Rect& r) {
    return {std::int16_t(r.Left), std::int16_t(r.Top), std::uint16_t(r.Width()), std::uint16_t(r.Height())};
}

}  // namespace

// Lets a pixmap outlive the store (the program may keep its pictures until
// the process ends) without talking to a closed connection.
struct ImageStore::Link {
    xcb_connection_t* Connection;
};

class ImageStore::Pixmap final : public shell::DisplayPicture {
public:
    Pixmap(std::shared_ptr<Link> link, xcb_pixmap_t id, std::int32_t width, std::int32_t height)
        : link_(std::move(link)), id_(id), width_(width), height_(height) {}
    ~Pixmap() override {
        if (id_ != 0 && link_->Connection != nullptr) xcb_free_pixmap(link_->Connection, id_);
    }
    Pixmap(const Pixmap&) = delete;
    Pixmap& operator=(const Pixmap&) = delete;

    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    // 0 for an empty picture.
    xcb_pixmap_t Id() const { return id_; }

private:
    std::shared_ptr<Link> link_;
    xcb_pixmap_t id_;
    std::int32_t width_;
    std::int32_t height_;
};

ImageStore::ImageStore(Display& display)
    : display_(display), link_(std::make_shared<Link>(Link{display.Connection()})) {
    xcb_connection_t* c = display_.Connection();
    format_ = PixelFormat::OfRoot(*xcb_get_setup(c), display_.Screen());
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // In the order of the mask's bits.
    const std::uint32_t values[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
    xcb_create_gc(c, gc, display_.Root(), XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
    gc_ = OwnedGc(c, gc);
}

ImageStore::~ImageStore() { link_->Connection = nullptr; }

std::uint32_t ImageStore::ServerPixel(board::Pixel color) const {
    if (format_) return format_->ToServer(color);
    return color == board::clWhite ? display_.Screen().white_pixel : display_.Screen().black_pixel;
}

void ImageStore::SetForeground(std::uint32_t pixel) {
    if (foreground_ == pixel) return;
    xcb_change_gc(display_.Connection(), gc_.Id(), XCB_GC_FOREGROUND, &pixel);
    foreground_ = pixel;
}

std::unique_ptr<ImageStore::Pixmap> ImageStore::CreateUnset(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return std::make_unique<Pixmap>(link_, 0, std::max(width, 0), std::max(height, 0));
    if (width > MaxPictureSide || height > MaxPictureSide) throw shell::EOutOfResources(shell::SOutOfResources);
    xcb_connection_t* c = display_.Connection();
    const xcb_pixmap_t id = xcb_generate_id(c);
    const auto cookie = xcb_create_pixmap_checked(c, display_.Screen().root_depth, id, display_.Root(),
                                                  std::uint16_t(width), std::uint16_t(height));
    if (const auto error = display_.Check(cookie, "cannot create a pixmap")) {
        // The box says what the program says; the server's reason goes to stderr.
        shell::ReportOsError(Backend,
                             "cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " pixmap",
                             XErrorText(*error));
        throw shell::EOutOfResources(shell::SOutOfResources);
    }
    return std::make_unique<Pixmap>(link_, id, width, height);
}

std::unique_ptr<shell::DisplayPicture> ImageStore::Create(std::int32_t width, std::int32_t height) {
    std::unique_ptr<Pixmap> picture = CreateUnset(width, height);
    const board::Rect whole[] = {picture->Bounds()};
    Fill(*picture, whole, board::clWhite);
    return picture;
}

void ImageStore::Capture(shell::DisplayPicture& picture, std::int32_t originX, std::int32_t originY) {
    auto& pixmap = static_cast<Pixmap&>(picture);
    if (pixmap.Id() == 0) return;
    const xcb_screen_t& screen = display_.Screen();
    const board::Rect wanted{originX, originY, originX + pixmap.Width(), originY + pixmap.Height()};
    const board::Rect source = board::Intersect(wanted, {0, 0, screen.width_in_pixels, screen.height_in_pixels});
    if (source.IsEmpty()) return;
    xcb_copy_area(display_.Connection(), display_.Root(), pixmap.Id(), gc_.Id(), std::int16_t(source.Left),
                  std::int16_t(source.Top), std::int16_t(source.Left - originX), std::int16_t(source.Top - originY),
                  std::uint16_t(source.Width()), std::uint16_t(source.Height()));
}

std::unique_ptr<shell::DisplayPicture> ImageStore::Copy(const shell::DisplayPicture& source) {
    const auto& from = static_cast<const Pixmap&>(source);
    std::unique_ptr<Pixmap> copy = CreateUnset(from.Width(), from.Height());
    if (copy->Id() != 0)
        xcb_copy_area(display_.Connection(), from.Id(), copy->Id(), gc_.Id(), 0, 0, 0, 0, std::uint16_t(from.Width()),
                      std::uint16_t(from.Height()));
    return copy;
}

void ImageStore::Fill(shell::DisplayPicture& picture, std::span<const board::Rect> rects, board::Pixel color) {
    auto& pixmap = static_cast<Pixmap&>(picture);
    if (pixmap.Id() == 0) return;
    rectangles_.clear();
    for (const board::Rect& r : rects)
        if (const board::Rect clipped = board::Intersect(r, pixmap.Bounds()); !clipped.IsEmpty())
            rectangles_.push_back(ToX(clipped));
    if (rectangles_.empty()) return;
    xcb_connection_t* c = display_.Connection();
    SetForeground(ServerPixel(color));
    const std::size_t maxRequest = std::size_t(xcb_get_maximum_request_length(c)) * 4;
    const std::size_t perRequest = (maxRequest - FillHeaderBytes) / sizeof(xcb_rectangle_t);
    for (std::size_t first = 0; first < rectangles_.size(); first += perRequest) {
        const std::size_t count = std::min(perRequest, rectangles_.size() - first);
        xcb_poly_fill_rectangle(c, pixmap.Id(), gc_.Id(), std::uint32_t(count), rectangles_.data() + first);
    }
}

std::unique_ptr<shell::DisplayPicture> ImageStore::Upload(const board::Raster& image) {
    std::unique_ptr<Pixmap> picture = CreateUnset(image.Width(), image.Height());
    if (picture->Id() == 0) return picture;
    if (!format_) {
        // Nothing to convert to: the tile is at least not left undefined.
        const board::Rect whole[] = {picture->Bounds()};
        Fill(*picture, whole, board::clWhite);
        return picture;
    }
    PutInBands(picture->Id(), gc_.Id(), image, image.Bounds());
    return picture;
}

void ImageStore::Present(xcb_window_t window, xcb_gcontext_t gc, const shell::DisplayPicture& firstBoard,
                         const shell::DisplayPicture& tile, std::span<const board::CellCopy> copies) {
    xcb_connection_t* c = display_.Connection();
    const auto& board = static_cast<const Pixmap&>(firstBoard);
    const auto& hole = static_cast<const Pixmap&>(tile);
    for (const board::CellCopy& copy : copies) {
        const Pixmap& source = copy.FromTile ? hole : board;
        const board::Rect& t = copy.Target;
        if (source.Id() == 0 || t.IsEmpty()) continue;
        xcb_copy_area(c, source.Id(), window, gc, std::int16_t(copy.SourceX), std::int16_t(copy.SourceY),
                      std::int16_t(t.Left), std::int16_t(t.Top), std::uint16_t(t.Width()), std::uint16_t(t.Height()));
    }
}

void ImageStore::Put(xcb_drawable_t drawable, xcb_gcontext_t gc, const board::Raster& image,
                     std::span<const board::Rect> areas) {
    if (!format_ || image.IsEmpty()) return;
    for (const auto& area : areas)
        if (const board::Rect r = board::Intersect(area, image.Bounds()); !r.IsEmpty())
            PutInBands(drawable, gc, image, r);
}

std::int32_t ImageStore::RowsPerBand(std::int32_t width) const {
    const std::size_t maxRequest = std::size_t(xcb_get_maximum_request_length(display_.Connection())) * 4;
    const std::size_t limit = std::min(BandLimitBytes, maxRequest - PutImageHeaderBytes);
    const std::size_t rowBytes = format_->RowBytes(width);
    return std::int32_t(std::max<std::size_t>(1, limit / std::max<std::size_t>(1, rowBytes)));
}

void ImageStore::PutInBands(xcb_drawable_t drawable, xcb_gcontext_t gc, const board::Raster& image,
                            const board::Rect& area) {
    xcb_connection_t* c = display_.Connection();
    const std::int32_t width = area.Width();
    const std::int32_t bandRows = RowsPerBand(width);
    const std::size_t rowBytes = format_->RowBytes(width);
    band_.resize(rowBytes * std::size_t(std::min(bandRows, area.Height())));
    for (std::int32_t top = area.Top; top < area.Bottom; top += bandRows) {
        const std::int32_t rows = std::min(bandRows, area.Bottom - top);
        for (std::int32_t y = 0; y < rows; ++y) {
            const board::Pixel* source = image.Row(top + y) + area.Left;
            std::uint8_t* dest = band_.data() + rowBytes * std::size_t(y);
            if (format_->IsNative()) std::memcpy(dest, source, std::size_t(width) * sizeof(board::Pixel));
            else format_->ToServer(source, width, dest);
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc, std::uint16_t(width), std::uint16_t(rows),
                      std::int16_t(area.Left), std::int16_t(top), 0, format_->Depth(),
                      std::uint32_t(rowBytes * std::size_t(rows)), band_.data());
    }
}

}  // namespace x11
