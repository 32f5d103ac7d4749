/*
 * Makes and frees screen-compatible bitmaps, each held in a memory device context, and puts off
 * painting them white until it matters. Create only notes that the white is due; Dc lays it down
 * before handing the context out, while DcToCover drops it for a caller about to overwrite every
 * pixel, and Whiten supplies it if that copy fails. Upload takes this second route, by BitBlt when
 * the raster has a device context and by SetDIBitsToDevice when it has none.
 */
#include "shell/win32/gdi_picture.h"

#include "shell/errors.h"
#include "shell/win32/dib_image.h"
#include "shell/win32/system_error.h"

namespace win32 {
namespace {

// The screen's device context for as long as it is needed.
class ScreenDc {
public:
    ScreenDc() : dc_(GetDC(nullptr)) {}
    ~ScreenDc() {
        if (dc_ != nullptr) ReleaseDC(nullptr, dc_);
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_;
};

}  // namespace

std::unique_ptr<GdiPicture> GdiPicture::Create(std::int32_t width, std::int32_t height) {
    std::unique_ptr<GdiPicture> picture(new GdiPicture);
    if (width <= 0 || height <= 0) return picture;

    ScreenDc screen;
    // Clears any stale code, so that ThrowOutOfResources cannot report an earlier, unrelated
    // failure.
    SetLastError(0);
    HBITMAP bitmap = screen.Get() != nullptr ? CreateCompatibleBitmap(screen.Get(), width, height) : nullptr;
    if (bitmap == nullptr) ThrowOutOfResources();
    HDC dc = CreateCompatibleDC(screen.Get());
    if (dc == nullptr) {
        // The picture does not own the bitmap yet, so its destructor would not free it.
        DeleteObject(bitmap);
        throw shell::Exception(shell::SNoCanvasHandle);
    }
    picture->width_ = width;
    picture->height_ = height;
    picture->bitmap_ = bitmap;
    picture->dc_ = dc;
    picture->previous_ = SelectObject(dc, bitmap);
    picture->whiteDue_ = true;
    return picture;
}

HDC GdiPicture::Dc() const {
    if (whiteDue_) {
        whiteDue_ = false;
        PatBlt(dc_, 0, 0, width_, height_, WHITENESS);
    }
    return dc_;
}

HDC GdiPicture::DcToCover() {
    whiteDue_ = false;
    return dc_;
}

void GdiPicture::Whiten() {
    whiteDue_ = false;
    if (dc_ != nullptr) PatBlt(dc_, 0, 0, width_, height_, WHITENESS);
}

std::unique_ptr<GdiPicture> GdiPicture::Upload(const board::Raster& image) {
    std::unique_ptr<GdiPicture> picture = Create(image.Width(), image.Height());
    if (picture->IsEmpty()) return picture;
    if (HDC source = DibDeviceContext(image); source != nullptr) {
        if (!BitBlt(picture->DcToCover(), 0, 0, image.Width(), image.Height(), source, 0, 0, SRCCOPY))
            picture->Whiten();
        return picture;
    }
    // A raster of plain memory: its rows are a 32-bpp top-down DIB as they are.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    // The stride serves as the width so that GDI steps over row padding: with a stride of 12 and
    // an image 10 wide, 10 pixels of each row are copied and 2 skipped.
    info.bmiHeader.biWidth = image.Stride();
    info.bmiHeader.biHeight = -image.Height();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (SetDIBitsToDevice(picture->DcToCover(), 0, 0, DWORD(image.Width()), DWORD(image.Height()), 0, 0, 0,
                          UINT(image.Height()), image.Row(0), &info, DIB_RGB_COLORS) == 0)
        picture->Whiten();
    return picture;
}

GdiPicture::~GdiPicture() {
    if (dc_ != nullptr) {
        // GDI does not delete a bitmap that is still selected into a context, so the original one
        // goes back first.
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
}

const GdiPicture* AsGdiPicture(const shell::DisplayPicture& picture) {
    return dynamic_cast<const GdiPicture*>(&picture);
}

GdiPicture* AsGdiPicture(shell::DisplayPicture& picture) { return dynamic_cast<GdiPicture*>(&picture); }

}  // namespace win32
