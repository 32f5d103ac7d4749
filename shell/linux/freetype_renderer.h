// The tile's text on Linux: FreeType, with the bitmap face of "MS Sans Serif"
// from Debian's fonts-wine where it is installed, and a sans face found
// through fontconfig where it is not.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board/raster.h"

namespace linux_desktop {

// Where the renderer looks for its faces.
struct FontSources {
    // Directories searched for the bitmap faces (sserife.fon, sseriff.fon).
    std::vector<std::filesystem::path> BitmapFontDirs;
    // Whether a sans face found through fontconfig stands in when no bitmap face is found.
    bool SansFallback = true;

    // fonts-wine's Debian directory and every directory fontconfig lists an
    // "MS Sans Serif" face in, with the fallback on.
    static FontSources System();
};

class FreeTypeRenderer final : public board::TextRenderer {
public:
    FreeTypeRenderer();
    explicit FreeTypeRenderer(FontSources sources);
    ~FreeTypeRenderer() override;
    FreeTypeRenderer(const FreeTypeRenderer&) = delete;
    FreeTypeRenderer& operator=(const FreeTypeRenderer&) = delete;

    // Monochrome glyphs in the text's cell: its advance width by the face's
    // cell height. Without any usable face the cell is still that size, blank.
    board::TextMask Render(std::string_view text, const board::FontSpec& font) override;

    // Which face was chosen for a font height, for tests and diagnostics:
    // "sserife.fon #0 13px ascent 11 leading 2 96dpi" for a bitmap strike,
    // "DejaVuSans.ttf #0 outline 11px cell 13" for the fallback, "none" without a face.
    std::string FaceDescription(const board::FontSpec& font);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace linux_desktop
