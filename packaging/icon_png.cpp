// Writes the program's icon as a PNG for the desktop's icon theme.
#include <cstdio>

#include "board/raster.h"
#include "shell/icon_picture.h"
#include "tools/png_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        // Exit code 2 means a wrong call, 1 a picture that could not be written.
        std::fprintf(stderr, "usage: %s out.png\n", argv[0]);
        return 2;
    }
    board::Raster icon(shell::IconSize, shell::IconSize);
    // Row does no bounds check, so both loops must stay below IconSize, the raster's side.
    for (std::int32_t y = 0; y < shell::IconSize; ++y)
        for (std::int32_t x = 0; x < shell::IconSize; ++x) icon.Row(y)[x] = shell::IconPixel(x, y);
    // An empty string means success.
    const std::string error = tools::WritePng(icon, argv[1]);
    if (!error.empty()) {
        std::fprintf(stderr, "icon_png: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
