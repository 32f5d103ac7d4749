// The tile's text on Linux: FreeType, with the bitmap face of "MS Sans Serif"
// from Debian's fonts-wine where it is installed, and a sans face found
// through fontconfig where it is not.
#pragma once

#include <memory>

#include "board/raster.h"

namespace text {

class FreeTypeRenderer final : public board::TextRenderer {
public:
    FreeTypeRenderer();
    ~FreeTypeRenderer() override;
    FreeTypeRenderer(const FreeTypeRenderer&) = delete;
    FreeTypeRenderer& operator=(const FreeTypeRenderer&) = delete;

    // Monochrome glyphs in the text's cell: its advance width by the face's
    // cell height. Without any usable face the cell is still that size, blank.
    board::TextMask Render(std::string_view text, const board::FontSpec& font) override;

    // Which face was chosen for a font height, for tests and diagnostics.
    std::string FaceDescription(const board::FontSpec& font);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace text
