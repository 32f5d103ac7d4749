#include "shell/win32/dib_image.h"

#include <algorithm>
#include <map>
#include <memory>

#include "shell/errors.h"
#include "shell/win32/system_error.h"

namespace win32 {
namespace {

// Every live DIB image by its first pixel, so a raster handed back by the
// program leads to its device context. One GUI thread: no lock.
std::map<const board::Pixel*, HDC>& DeviceContexts() {
    static std::map<const board::Pixel*, HDC> contexts;
    return contexts;
}

// Owns the bitmap and its device context for as long as the raster lives.
class DibSection {
public:
    DibSection(HBITMAP bitmap, HDC dc, HGDIOBJ previous, const board::Pixel* pixels)
        : bitmap_(bitmap), dc_(dc), previous_(previous), pixels_(pixels) {
        DeviceContexts()[pixels_] = dc_;
    }
    ~DibSection() {
        DeviceContexts().erase(pixels_);
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
    }
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;

private:
    HBITMAP bitmap_;
    HDC dc_;
    HGDIOBJ previous_;
    const board::Pixel* pixels_;
};

}  // namespace

board::Raster CreateDibImage(std::int32_t width, std::int32_t height) {
    if (width <= 0 || height <= 0) return {};

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: top-down rows, as the raster has them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    SetLastError(0);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        ThrowOutOfResources();
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) {
        DeleteObject(bitmap);
        throw shell::Exception(shell::SNoCanvasHandle);
    }
    HGDIOBJ previous = SelectObject(dc, bitmap);

    auto* pixels = static_cast<board::Pixel*>(bits);
    std::shared_ptr<DibSection> keeper;
    try {
        keeper = std::make_shared<DibSection>(bitmap, dc, previous, pixels);
    } catch (...) {
        SelectObject(dc, previous);
        DeleteDC(dc);
        DeleteObject(bitmap);
        throw;
    }
    std::fill_n(pixels, std::size_t(width) * std::size_t(height), board::clWhite);
    return board::Raster::Wrap(width, height, pixels, width, std::move(keeper));
}

HDC DibDeviceContext(const board::Raster& image) {
    if (image.IsEmpty()) return nullptr;
    const auto& contexts = DeviceContexts();
    const auto found = contexts.find(image.Row(0));
    return found == contexts.end() ? nullptr : found->second;
}

}  // namespace win32
