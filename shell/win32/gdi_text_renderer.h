// The tile's text through GDI: the font made as the canvas would make it,
// the line drawn with TextOutA into a small DIB, handed back as an ink mask.
// The mask has one bit per pixel, so the font is asked for unsmoothed glyphs:
// "MS Sans Serif" is a bitmap face and has no others, and a face standing in
// for it then keeps its strokes instead of losing the grey ones.
#pragma once

#include "board/raster.h"

namespace win32 {

class GdiTextRenderer final : public board::TextRenderer {
public:
    // The text's cell (advance width by the font's cell height), ink where
    // GDI drew the glyphs dark on white. A font or cell bitmap that cannot be
    // had throws shell::EOutOfResources; a device context that cannot be had
    // throws "Canvas does not allow drawing".
    board::TextMask Render(std::string_view text, const board::FontSpec& font) override;
};

}  // namespace win32
