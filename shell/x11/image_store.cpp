#include "shell/x11/image_store.h"

#include <xcb/xcbext.h>  // xcb_poll_for_reply

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "shell/errors.h"
#include "shell/linux/error_box_picture.h"
#include "shell/linux/form_color.h"
#include "shell/stderr_line.h"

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

// Every colour the program draws in: the pictures' white, the grid lines
// and the tile's frame, the tile and its text, the form's face and the error box.
constexpr board::Pixel DrawnColors[] = {board::clWhite, board::clBlack, board::clRed, board::clNavy,
                                        linux_desktop::FormColor};

// The program's colours in the default colormap, asked for all at once;
// those the colormap has no room for are left out. The screen's own black
// and white come last, for when it has room for none.
std::vector<MappedColor> AllocateColors(const Display& display) {
    xcb_connection_t* c = display.Connection();
    const xcb_screen_t& screen = display.Screen();
    std::vector<board::Pixel> wanted(std::begin(DrawnColors), std::end(DrawnColors));
    for (const board::Pixel color : linux_desktop::ErrorBoxPicture::Colors)
        if (std::find(wanted.begin(), wanted.end(), color) == wanted.end()) wanted.push_back(color);
    std::vector<xcb_alloc_color_cookie_t> cookies;
    for (const board::Pixel color : wanted) {
        // 8 bits of a channel to the protocol's 16.
        const auto channel = [color](int shift) { return std::uint16_t(((color >> shift) & 0xFF) * 0x101); };
        cookies.push_back(xcb_alloc_color(c, screen.default_colormap, channel(16), channel(8), channel(0)));
    }
    std::vector<MappedColor> colors;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (const auto reply = display.Ask(cookies[i], xcb_alloc_color_reply, "cannot allocate a colour"))
            colors.push_back({wanted[i], reply->pixel});
    colors.push_back({board::clBlack, screen.black_pixel});
    colors.push_back({board::clWhite, screen.white_pixel});
    return colors;
}

}  // namespace

// Lets a pixmap outlive the store (the program may keep its pictures until
// the process ends) without talking to a closed connection.
struct ImageStore::Link {
    xcb_connection_t* Connection;
    // The one picture whose copy of another is still to be made, if any.
    Pixmap* Waiting = nullptr;
};

// The server's pixmap, freed when neither its picture nor a copy of it still
// to be made needs it.
struct ImageStore::ServerPixmap {
    ServerPixmap(std::shared_ptr<Link> owner, xcb_pixmap_t id) : Owner(std::move(owner)), Id(id) {}
    ~ServerPixmap() {
        if (Id != 0 && Owner->Connection != nullptr) xcb_free_pixmap(Owner->Connection, Id);
    }
    ServerPixmap(const ServerPixmap&) = delete;
    ServerPixmap& operator=(const ServerPixmap&) = delete;

    std::shared_ptr<Link> Owner;
    xcb_pixmap_t Id;
};

// Fills drawn on a picture that waits for its copy, to go on after it.
struct ImageStore::LaterFill {
    std::uint32_t Pixel;
    std::vector<board::Rect> Rects;
};

class ImageStore::Pixmap final : public shell::DisplayPicture {
public:
    Pixmap(std::shared_ptr<Link> link, xcb_pixmap_t id, std::int32_t width, std::int32_t height)
        : link_(link), pixmap_(std::make_shared<ServerPixmap>(std::move(link), id)), width_(width), height_(height) {}
    ~Pixmap() override {
        if (link_->Waiting == this) link_->Waiting = nullptr;
    }
    Pixmap(const Pixmap&) = delete;
    Pixmap& operator=(const Pixmap&) = delete;

    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    // 0 for an empty picture.
    xcb_pixmap_t Id() const { return pixmap_->Id; }
    const std::shared_ptr<ServerPixmap>& Server() const { return pixmap_; }

    // Whether the picture is white without a pixel of it laid down yet: a
    // white picture that a capture covers is never filled.
    bool WhitePending() const { return whitePending_; }
    void SetWhitePending(bool pending) const { whitePending_ = pending; }

    // The picture whose pixels this one is a copy of, while the copy is not
    // made yet, and what was drawn on it since; see ImageStore::Copy. The
    // pixels are the same either way, so a const picture may be settled.
    mutable std::shared_ptr<ServerPixmap> CopyOf;
    mutable std::vector<LaterFill> DrawnSince;
    // Once a window got it straight from the source: the request whose
    // answer says that the server has carried that out.
    mutable std::optional<unsigned int> ShownMark;

private:
    std::shared_ptr<Link> link_;
    std::shared_ptr<ServerPixmap> pixmap_;
    std::int32_t width_;
    std::int32_t height_;
    mutable bool whitePending_ = false;
};

ImageStore::ImageStore(Display& display)
    : display_(display), link_(std::make_shared<Link>(Link{display.Connection()})) {
    xcb_connection_t* c = display_.Connection();
    std::vector<MappedColor> colors;
    if (PixelFormat::RootUsesColormap(display_.Screen())) colors = AllocateColors(display_);
    format_ = PixelFormat::OfRoot(*xcb_get_setup(c), display_.Screen(), colors);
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
        shell::WriteStderrLine(Backend,
                               "cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " pixmap",
                               XErrorText(*error));
        throw shell::EOutOfResources(shell::SOutOfResources);
    }
    return std::make_unique<Pixmap>(link_, id, width, height);
}

std::unique_ptr<shell::DisplayPicture> ImageStore::Create(std::int32_t width, std::int32_t height) {
    std::unique_ptr<Pixmap> picture = CreateUnset(width, height);
    picture->SetWhitePending(picture->Id() != 0);
    return picture;
}

void ImageStore::LayWhite(const Pixmap& pixmap) {
    if (!pixmap.WhitePending()) return;
    // Laying the white down changes nothing the program could tell: it was white.
    pixmap.SetWhitePending(false);
    rectangles_.assign(1, ToX(pixmap.Bounds()));
    SendFill(pixmap.Id(), ServerPixel(board::clWhite));
}

void ImageStore::MakeCopy(const Pixmap& pixmap) {
    if (!pixmap.CopyOf) return;
    const Pixmap& copy = pixmap;
    if (link_->Waiting == &copy) link_->Waiting = nullptr;
    xcb_copy_area(display_.Connection(), copy.CopyOf->Id, copy.Id(), gc_.Id(), 0, 0, 0, 0, std::uint16_t(copy.Width()),
                  std::uint16_t(copy.Height()));
    copy.CopyOf.reset();
    if (copy.ShownMark) {
        // Its answer is of no use any more.
        xcb_discard_reply(display_.Connection(), *copy.ShownMark);
        copy.ShownMark.reset();
    }
    for (const LaterFill& fill : copy.DrawnSince) {
        rectangles_.clear();
        for (const board::Rect& r : fill.Rects) rectangles_.push_back(ToX(r));
        SendFill(copy.Id(), fill.Pixel);
    }
    copy.DrawnSince.clear();
}

void ImageStore::MakeCopiesOf(const Pixmap& source) {
    if (Pixmap* waiting = link_->Waiting; waiting != nullptr && waiting->CopyOf == source.Server()) MakeCopy(*waiting);
}

void ImageStore::Capture(shell::DisplayPicture& picture, std::int32_t originX, std::int32_t originY) {
    auto& pixmap = static_cast<Pixmap&>(picture);
    if (pixmap.Id() == 0) return;
    // A copy still to be made of this picture is made of it as it is now,
    // and its own copy goes before what overwrites it.
    MakeCopiesOf(pixmap);
    MakeCopy(pixmap);
    const xcb_screen_t& screen = display_.Screen();
    const board::Rect wanted{originX, originY, originX + pixmap.Width(), originY + pixmap.Height()};
    const board::Rect source = board::Intersect(wanted, {0, 0, screen.width_in_pixels, screen.height_in_pixels});
    if (pixmap.WhitePending()) {
        // White only where the copy does not reach: beyond the root window.
        pixmap.SetWhitePending(false);
        const std::int32_t w = pixmap.Width(), h = pixmap.Height();
        board::Rect copied{0, 0, 0, 0};
        if (!source.IsEmpty())
            copied = {source.Left - originX, source.Top - originY, source.Right - originX, source.Bottom - originY};
        const board::Rect beyond[] = {{0, 0, w, copied.Top},
                                      {0, copied.Bottom, w, h},
                                      {0, copied.Top, copied.Left, copied.Bottom},
                                      {copied.Right, copied.Top, w, copied.Bottom}};
        Fill(pixmap, beyond, board::clWhite);
    }
    if (source.IsEmpty()) return;
    xcb_copy_area(display_.Connection(), display_.Root(), pixmap.Id(), gc_.Id(), std::int16_t(source.Left),
                  std::int16_t(source.Top), std::int16_t(source.Left - originX), std::int16_t(source.Top - originY),
                  std::uint16_t(source.Width()), std::uint16_t(source.Height()));
}

std::unique_ptr<shell::DisplayPicture> ImageStore::Copy(const shell::DisplayPicture& source) {
    const auto& from = static_cast<const Pixmap&>(source);
    // One copy waits at a time, and a copy is made of pixels that are there.
    if (link_->Waiting != nullptr) MakeCopy(*link_->Waiting);
    MakeCopy(from);
    std::unique_ptr<Pixmap> copy = CreateUnset(from.Width(), from.Height());
    if (copy->Id() == 0) return copy;
    if (from.WhitePending()) {
        // A copy of a picture still white is white.
        copy->SetWhitePending(true);
    } else {
        // The copy of a whole picture is made when it is first needed. Until
        // then the window gets its pixels straight from the source, with
        // what was drawn on it since: the first board is shown without
        // waiting for the server to fill a second screen-sized pixmap.
        copy->CopyOf = from.Server();
        link_->Waiting = copy.get();
    }
    return copy;
}

void ImageStore::Fill(shell::DisplayPicture& picture, std::span<const board::Rect> rects, board::Pixel color) {
    auto& pixmap = static_cast<Pixmap&>(picture);
    if (pixmap.Id() == 0) return;
    if (pixmap.CopyOf) {
        // Drawn once the copy is made.
        LaterFill& later = pixmap.DrawnSince.emplace_back(LaterFill{ServerPixel(color), {}});
        for (const board::Rect& r : rects)
            if (const board::Rect clipped = board::Intersect(r, pixmap.Bounds()); !clipped.IsEmpty())
                later.Rects.push_back(clipped);
        return;
    }
    MakeCopiesOf(pixmap);
    LayWhite(pixmap);
    rectangles_.clear();
    for (const board::Rect& r : rects)
        if (const board::Rect clipped = board::Intersect(r, pixmap.Bounds()); !clipped.IsEmpty())
            rectangles_.push_back(ToX(clipped));
    SendFill(pixmap.Id(), ServerPixel(color));
}

void ImageStore::SendFill(xcb_drawable_t drawable, std::uint32_t pixel) {
    if (rectangles_.empty()) return;
    xcb_connection_t* c = display_.Connection();
    SetForeground(pixel);
    const std::size_t maxRequest = std::size_t(xcb_get_maximum_request_length(c)) * 4;
    const std::size_t perRequest = (maxRequest - FillHeaderBytes) / sizeof(xcb_rectangle_t);
    for (std::size_t first = 0; first < rectangles_.size(); first += perRequest) {
        const std::size_t count = std::min(perRequest, rectangles_.size() - first);
        xcb_poly_fill_rectangle(c, drawable, gc_.Id(), std::uint32_t(count), rectangles_.data() + first);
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
    LayWhite(board);
    LayWhite(hole);
    // The copy waits out the first board: the server shows that board and
    // serves the other clients (a compositor among them) before it fills a
    // second screen-sized pixmap; until then paints come from the source too.
    MakeCopyOnceShown(board);
    MakeCopyOnceShown(hole);
    for (const board::CellCopy& copy : copies) {
        const Pixmap& source = copy.FromTile ? hole : board;
        const board::Rect& t = copy.Target;
        if (source.Id() == 0 || t.IsEmpty()) continue;
        const xcb_pixmap_t from = source.CopyOf ? source.CopyOf->Id : source.Id();
        xcb_copy_area(c, from, window, gc, std::int16_t(copy.SourceX), std::int16_t(copy.SourceY), std::int16_t(t.Left),
                      std::int16_t(t.Top), std::uint16_t(t.Width()), std::uint16_t(t.Height()));
        if (source.CopyOf) DrawLaterFills(window, source, copy);
    }
    for (const Pixmap* shown : {&board, &hole})
        if (shown->CopyOf && !shown->ShownMark) shown->ShownMark = xcb_get_input_focus(c).sequence;
}

void ImageStore::MakeCopyOnceShown(const Pixmap& pixmap) {
    if (!pixmap.CopyOf || !pixmap.ShownMark) return;
    void* answer = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(display_.Connection(), *pixmap.ShownMark, &answer, &error) == 0) return;
    std::free(answer);
    std::free(error);
    pixmap.ShownMark.reset();
    MakeCopy(pixmap);
}

void ImageStore::DrawLaterFills(xcb_window_t window, const Pixmap& source, const board::CellCopy& copy) {
    const board::Rect& t = copy.Target;
    const board::Rect from{copy.SourceX, copy.SourceY, copy.SourceX + t.Width(), copy.SourceY + t.Height()};
    const std::int32_t dx = t.Left - copy.SourceX, dy = t.Top - copy.SourceY;
    for (const LaterFill& fill : source.DrawnSince) {
        rectangles_.clear();
        for (const board::Rect& r : fill.Rects)
            if (const board::Rect part = board::Intersect(r, from); !part.IsEmpty())
                rectangles_.push_back(ToX({part.Left + dx, part.Top + dy, part.Right + dx, part.Bottom + dy}));
        SendFill(window, fill.Pixel);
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
