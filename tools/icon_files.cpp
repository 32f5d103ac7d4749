// Writes the program icon's design into an icon theme's folders, one PNG for
// every size the desktops ask for and the scalable SVG:
//   icon_files THEME_DIR NAME   writes THEME_DIR/<N>x<N>/apps/NAME.png and
//                               THEME_DIR/scalable/apps/NAME.svg
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "board/raster.h"
#include "tools/icon_design.h"
#include "tools/icon_sizes.h"
#include "tools/png_writer.h"

namespace {

// The design's 0x00RRGGBB pixels go into the raster unchanged, as that is the layout WritePng
// unpacks. The source is one flat array, top row first: at size 16, pixel (3, 2) is element 35.
std::string WriteSize(const std::filesystem::path& file, std::int32_t size) {
    const std::vector<std::uint32_t> pixels = tools::DrawIconDesign(size);
    board::Raster icon(size, size);
    for (std::int32_t y = 0; y < size; ++y)
        for (std::int32_t x = 0; x < size; ++x) icon.Row(y)[x] = pixels[std::size_t(y) * std::size_t(size) + x];
    return tools::WritePng(icon, file);
}

std::string WriteSvg(const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary);
    out << tools::IconDesignSvg();
    // Closing flushes the buffer, so a write that fails only at this point still shows in the
    // stream state tested next.
    out.close();
    return out ? "" : "cannot write " + file.string();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s THEME_DIR NAME\n", argv[0]);
        return 2;
    }
    const std::filesystem::path theme = argv[1];
    const std::string name = argv[2];
    std::string error;
    for (const std::int32_t size : tools::IconThemeSizes) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        // The folders must exist first, because opening a file does not create them; folders
        // already there are left as they are.
        std::filesystem::create_directories(theme / folder / "apps");
        // The first error is kept and stops all later files, the SVG included, though the
        // remaining folders are still created.
        if (error.empty()) error = WriteSize(theme / folder / "apps" / (name + ".png"), size);
    }
    std::filesystem::create_directories(theme / "scalable" / "apps");
    if (error.empty()) error = WriteSvg(theme / "scalable" / "apps" / (name + ".svg"));
    if (!error.empty()) {
        std::fprintf(stderr, "icon_files: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
