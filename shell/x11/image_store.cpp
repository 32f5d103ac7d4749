#include "shell/x11/image_store.h"

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "shell/errors.h"

namespace x11 {

namespace {

constexpr std::uint32_t AllPlanes = ~0u;
// A band of converted pixels is at most this big, whatever the server would take.
constexpr std::size_t BandLimitBytes = std::size_t(1) << 20;
// Room for the request header of a PutImage.
constexpr std::size_t PutImageHeaderBytes = 64;

// Two rectangles that together are exactly one: side by side with the same
// rows, or one above the other with the same columns.
bool JoinsExactly(const board::Rect& a, const board::Rect& b) {
    const bool sameRows = a.Top == b.Top && a.Bottom == b.Bottom;
    const bool sameColumns = a.Left == b.Left && a.Right == b.Right;
    return (sameRows && (a.Right == b.Left || b.Right == a.Left)) ||
           (sameColumns && (a.Bottom == b.Top || b.Bottom == a.Top));
}

// Adds `area` to the list of puts, as one with a neighbour it completes to a
// rectangle: a step's two cells side by side go in one request, and no put
// ever covers a pixel that did not change.
void AddJoined(std::vector<board::Rect>& rects, const board::Rect& area) {
    for (auto& r : rects)
        if (JoinsExactly(r, area)) {
            r = {std::min(r.Left, area.Left), std::min(r.Top, area.Top), std::max(r.Right, area.Right),
                 std::max(r.Bottom, area.Bottom)};
            return;
        }
    rects.push_back(area);
}

// Maps every page of a fresh segment in one call instead of one fault per
// page on the first write. Kernels without it fault the pages in as before.
void PrefaultWritable(void* address, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    madvise(address, bytes, MADV_POPULATE_WRITE);
#else
    (void)address;
    (void)bytes;
#endif
}

}  // namespace

// Lets a segment outlive the store (the program may keep its images until
// the process ends) without talking to a closed connection.
struct ImageStore::Link {
    xcb_connection_t* Connection;
};

struct ImageStore::Segment {
    int Id = -1;
    void* Address = nullptr;
    std::size_t Bytes = 0;
    xcb_shm_seg_t Seg = 0;
    bool Attached = false;  // the server has it mapped too
    std::weak_ptr<Link> Owner;

    void DetachServer() {
        if (!Attached) return;
        if (auto link = Owner.lock()) xcb_shm_detach(link->Connection, Seg);
        Attached = false;
    }
    ~Segment() {
        DetachServer();
        if (Address != nullptr) shmdt(Address);
    }
};

ImageStore::ImageStore(Display& display)
    : display_(display), link_(std::make_shared<Link>(Link{display.Connection()})) {
    xcb_connection_t* c = display_.Connection();
    format_ = PixelFormat::OfRoot(*xcb_get_setup(c), display_.Screen());
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (shm == nullptr || shm->present == 0 || !format_ || !format_->IsNative()) return;
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_shm_query_version_reply_t> version(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), &error));
    std::free(error);
    if (!version) {
        display_.CheckConnection();
        return;
    }
    shmUsable_ = true;
    shmMajorOpcode_ = shm->major_opcode;
    shmFirstEvent_ = shm->first_event;
}

ImageStore::~ImageStore() = default;

board::Raster ImageStore::Create(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return {};
    if (shmUsable_) {
        board::Raster image = CreateShared(width, height);
        if (!image.IsEmpty()) {
            std::fill_n(image.Row(0), std::size_t(width) * std::size_t(height), board::clWhite);
            return image;
        }
    }
    return CreatePlain(width, height);
}

board::Raster ImageStore::Copy(const board::Raster& source) {
    if (source.IsEmpty()) return {};
    board::Raster copy;
    if (spare_.Width() == source.Width() && spare_.Height() == source.Height()) copy = std::move(spare_);
    spare_ = {};
    if (copy.IsEmpty() && shmUsable_) copy = CreateShared(source.Width(), source.Height());
    if (copy.IsEmpty()) copy = CreatePlain(source.Width(), source.Height());
    copy.AssignPixels(source);
    return copy;
}

board::Raster ImageStore::CreatePlain(std::int32_t width, std::int32_t height) {
    try {
        return board::Raster(width, height, board::clWhite);
    } catch (const std::bad_alloc&) {
        throw shell::EOutOfResources(shell::SOutOfResources);
    }
}

board::Raster ImageStore::CreateShared(std::int32_t width, std::int32_t height) {
    xcb_connection_t* c = display_.Connection();
    auto segment = std::make_shared<Segment>();
    segment->Bytes = std::size_t(width) * std::size_t(height) * sizeof(board::Pixel);
    // Readable and writable by this user only: it will hold the screen.
    segment->Id = shmget(IPC_PRIVATE, segment->Bytes, IPC_CREAT | 0600);
    if (segment->Id < 0) return {};
    segment->Address = shmat(segment->Id, nullptr, 0);
    if (segment->Address == reinterpret_cast<void*>(-1)) {
        segment->Address = nullptr;
        shmctl(segment->Id, IPC_RMID, nullptr);
        return {};
    }
    // Before the attach, whose round trip waits for whatever the server is
    // still doing (a capture, say), so that the two overlap.
    PrefaultWritable(segment->Address, segment->Bytes);
    segment->Seg = xcb_generate_id(c);
    xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, segment->Seg, std::uint32_t(segment->Id), 0));
    // Both sides have it mapped (or the server never will): from now on it
    // goes away with the last detach, and no one else can attach to it.
    shmctl(segment->Id, IPC_RMID, nullptr);
    if (error != nullptr) {
        // A server on another machine cannot reach our memory.
        std::free(error);
        shmUsable_ = false;
        return {};
    }
    display_.CheckConnection();
    segment->Attached = true;
    segment->Owner = link_;
    auto* pixels = static_cast<board::Pixel*>(segment->Address);
    std::erase_if(segments_, [](const std::weak_ptr<Segment>& s) { return s.expired(); });
    segments_.push_back(segment);
    return board::Raster::Wrap(width, height, pixels, width, segment);
}

std::shared_ptr<ImageStore::Segment> ImageStore::SegmentOf(const board::Raster& image) const {
    if (image.IsEmpty()) return nullptr;
    const auto* first = reinterpret_cast<const std::uint8_t*>(image.Row(0));
    for (const auto& weak : segments_) {
        auto segment = weak.lock();
        if (!segment) continue;
        const auto* base = static_cast<const std::uint8_t*>(segment->Address);
        if (first >= base && first < base + segment->Bytes) return segment;
    }
    return nullptr;
}

void ImageStore::Capture(board::Raster& image, std::int32_t originX, std::int32_t originY) {
    if (image.IsEmpty() || !format_) return;
    const xcb_screen_t& screen = display_.Screen();
    // The root window refuses a GetImage that reaches beyond it.
    if (originX < 0 || originY < 0 || originX + image.Width() > screen.width_in_pixels ||
        originY + image.Height() > screen.height_in_pixels)
        return;
    if (auto segment = SegmentOf(image); segment && segment->Attached &&
                                         image.Stride() == image.Width() &&
                                         image.Row(0) == segment->Address) {
        const bool captured = CaptureShared(*segment, image, originX, originY);
        // The server never needs this image again: the program only reads it.
        segment->DetachServer();
        if (captured) return;
    }
    CaptureInBands(image, originX, originY);
}

bool ImageStore::CaptureShared(Segment& segment, board::Raster& image, std::int32_t originX, std::int32_t originY) {
    xcb_connection_t* c = display_.Connection();
    const auto cookie = xcb_shm_get_image(c, display_.Root(), std::int16_t(originX), std::int16_t(originY),
                                          std::uint16_t(image.Width()), std::uint16_t(image.Height()), AllPlanes,
                                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment.Seg, 0);
    // The picture shown is made from the capture right after it: its segment
    // is prepared while the server copies the screen.
    xcb_flush(c);
    if (spare_.IsEmpty()) spare_ = CreateShared(image.Width(), image.Height());
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c, cookie, &error));
    std::free(error);
    if (!reply) display_.CheckConnection();
    return reply != nullptr;
}

std::int32_t ImageStore::RowsPerBand(std::int32_t width) const {
    const std::size_t maxRequest = std::size_t(xcb_get_maximum_request_length(display_.Connection())) * 4;
    const std::size_t limit = std::min(BandLimitBytes, maxRequest - PutImageHeaderBytes);
    const std::size_t rowBytes = format_->RowBytes(width);
    return std::int32_t(std::max<std::size_t>(1, limit / std::max<std::size_t>(1, rowBytes)));
}

void ImageStore::CaptureInBands(board::Raster& image, std::int32_t originX, std::int32_t originY) {
    xcb_connection_t* c = display_.Connection();
    const std::int32_t width = image.Width();
    const std::int32_t bandRows = RowsPerBand(width);
    const std::size_t rowBytes = format_->RowBytes(width);
    for (std::int32_t top = 0; top < image.Height(); top += bandRows) {
        const std::int32_t rows = std::min(bandRows, image.Height() - top);
        const auto cookie = xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, display_.Root(), std::int16_t(originX),
                                          std::int16_t(originY + top), std::uint16_t(width), std::uint16_t(rows),
                                          AllPlanes);
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(c, cookie, &error));
        std::free(error);
        if (!reply) {
            display_.CheckConnection();
            return;
        }
        if (std::size_t(xcb_get_image_data_length(reply.get())) < rowBytes * std::size_t(rows)) return;
        const std::uint8_t* data = xcb_get_image_data(reply.get());
        for (std::int32_t y = 0; y < rows; ++y) format_->FromServer(data + rowBytes * std::size_t(y), width, image.Row(top + y));
    }
}

bool ImageStore::Put(xcb_drawable_t drawable, xcb_gcontext_t gc, const board::Raster& picture,
                     std::span<const board::Rect> areas) {
    if (!format_ || picture.IsEmpty()) return false;
    xcb_connection_t* c = display_.Connection();
    const auto segment = SegmentOf(picture);
    if (segment && segment->Attached) {
        const auto* base = static_cast<const std::uint8_t*>(segment->Address);
        const auto offset = std::uint32_t(reinterpret_cast<const std::uint8_t*>(picture.Row(0)) - base);
        std::vector<board::Rect>& clipped = clipped_;
        clipped.clear();
        for (const auto& area : areas)
            if (const board::Rect r = board::Intersect(area, picture.Bounds()); !r.IsEmpty()) AddJoined(clipped, r);
        for (std::size_t i = 0; i < clipped.size(); ++i) {
            const board::Rect& r = clipped[i];
            const std::uint8_t sendEvent = i + 1 == clipped.size() ? 1 : 0;
            xcb_shm_put_image(c, drawable, gc, std::uint16_t(picture.Stride()), std::uint16_t(picture.Height()),
                              std::uint16_t(r.Left), std::uint16_t(r.Top), std::uint16_t(r.Width()),
                              std::uint16_t(r.Height()), std::int16_t(r.Left), std::int16_t(r.Top), format_->Depth(),
                              XCB_IMAGE_FORMAT_Z_PIXMAP, sendEvent, segment->Seg, offset);
        }
        return !clipped.empty();
    }
    for (const auto& area : areas)
        if (const board::Rect r = board::Intersect(area, picture.Bounds()); !r.IsEmpty())
            PutInBands(drawable, gc, picture, r);
    return false;
}

void ImageStore::PutInBands(xcb_drawable_t drawable, xcb_gcontext_t gc, const board::Raster& picture,
                            const board::Rect& area) {
    xcb_connection_t* c = display_.Connection();
    const std::int32_t width = area.Width();
    const std::int32_t bandRows = RowsPerBand(width);
    const std::size_t rowBytes = format_->RowBytes(width);
    band_.resize(rowBytes * std::size_t(std::min(bandRows, area.Height())));
    for (std::int32_t top = area.Top; top < area.Bottom; top += bandRows) {
        const std::int32_t rows = std::min(bandRows, area.Bottom - top);
        for (std::int32_t y = 0; y < rows; ++y) {
            const board::Pixel* source = picture.Row(top + y) + area.Left;
            std::uint8_t* dest = band_.data() + rowBytes * std::size_t(y);
            if (format_->IsNative())
                std::memcpy(dest, source, std::size_t(width) * sizeof(board::Pixel));
            else
                format_->ToServer(source, width, dest);
        }
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc, std::uint16_t(width), std::uint16_t(rows),
                      std::int16_t(area.Left), std::int16_t(top), 0, format_->Depth(),
                      std::uint32_t(rowBytes * std::size_t(rows)), band_.data());
    }
}

bool ImageStore::IsPutCompletion(const xcb_generic_event_t& event) const {
    return shmFirstEvent_ != 0 && (event.response_type & 0x7F) == shmFirstEvent_ + XCB_SHM_COMPLETION;
}

bool ImageStore::IsPutError(const xcb_generic_error_t& error) const {
    return shmMajorOpcode_ != 0 && error.major_code == shmMajorOpcode_ && error.minor_code == XCB_SHM_PUT_IMAGE;
}

}  // namespace x11
