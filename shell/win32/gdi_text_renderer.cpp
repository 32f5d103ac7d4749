/*
 * Measures a line of text with GDI, draws it black on white into a bitmap of that size, and turns
 * each pixel into 1 for ink or 0 for background. One font serves both steps, selected first into a
 * throwaway context and then into the bitmap's own. ScopedFont deletes it on every way out,
 * exceptions included.
 */
#include "shell/win32/gdi_text_renderer.h"

#include <windows.h>

#include <string>

#include "shell/errors.h"
#include "shell/win32/dib_image.h"
#include "shell/win32/system_error.h"

namespace win32 {
namespace {

// Darker than mid-grey counts as ink, so a smoothed glyph edge is kept only
// where it is mostly glyph.
constexpr int InkThreshold = 128;

// Weighs the channels by brightness: pure red gives 255 * 30 / 100 = 76 and is ink, pure green
// gives 150 and is not.
bool IsInk(board::Pixel p) {
    const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    return (r * 30 + g * 59 + b * 11) / 100 < InkThreshold;
}

class ScopedFont {
public:
    explicit ScopedFont(const board::FontSpec& font) {
        const std::string name(font.Name);
        SetLastError(0);
        font_ = CreateFontA(font.Height, 0, 0, 0, font.Weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_DONTCARE, name.c_str());
        if (font_ == nullptr) ThrowOutOfResources();
    }
    ~ScopedFont() {
        if (font_ != nullptr) DeleteObject(font_);
    }
    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;
    HFONT Get() const { return font_; }

private:
    HFONT font_ = nullptr;
};

}  // namespace

board::TextMask GdiTextRenderer::Render(std::string_view text, const board::FontSpec& face) {
    board::TextMask mask;
    ScopedFont font(face);

    HDC measure = CreateCompatibleDC(nullptr);
    if (measure == nullptr) throw shell::Exception(shell::SNoCanvasHandle);
    HGDIOBJ previous = SelectObject(measure, font.Get());
    SIZE extent{};
    GetTextExtentPoint32A(measure, text.data(), int(text.size()), &extent);
    SelectObject(measure, previous);
    DeleteDC(measure);

    mask.Width = extent.cx > 0 ? extent.cx : 0;
    mask.Height = extent.cy > 0 ? extent.cy : 0;
    const std::size_t count = std::size_t(mask.Width) * std::size_t(mask.Height);
    mask.Ink = std::make_unique<std::uint8_t[]>(count);
    // Empty text has no width, so it ends here, before a bitmap is asked for.
    if (count == 0) return mask;

    const board::Raster cell = CreateDibImage(mask.Width, mask.Height);
    HDC dc = DibDeviceContext(cell);
    previous = SelectObject(dc, font.Get());
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    TextOutA(dc, 0, 0, text.data(), int(text.size()));
    // The font must be out of the context before ScopedFont deletes it.
    SelectObject(dc, previous);
    // GDI may still be holding the drawing in its batch; the flush completes it before the loop
    // reads the pixels straight from memory.
    GdiFlush();

    for (std::int32_t y = 0; y < mask.Height; ++y)
        for (std::int32_t x = 0; x < mask.Width; ++x)
            mask.Ink[std::size_t(y) * std::size_t(mask.Width) + std::size_t(x)] = IsInk(cell.At(x, y)) ? 1 : 0;
    return mask;
}

}  // namespace win32
