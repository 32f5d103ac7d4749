// Build tool, run on the build machine: writes the program icon MAINICON as
// a .ico file (one 32 x 32 image in 16 colours) from the picture in
// shell/icon_picture.h that every platform shows, for windres to put among
// the resources.
//   icon_writer OUTPUT.ico
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "shell/icon_picture.h"

namespace {

using shell::IconSize;
constexpr std::uint32_t Colours = shell::IconPalette.size();
constexpr std::uint32_t BitsPerPixel = 4;

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::vector<std::uint8_t> EncodeIcon() {
    constexpr std::uint32_t DirectoryBytes = 6 + 16;
    constexpr std::uint32_t HeaderBytes = 40;
    constexpr std::uint32_t PaletteBytes = Colours * 4;
    constexpr std::uint32_t ColourRowBytes = IconSize * BitsPerPixel / 8;  // 16: already 4-byte aligned
    constexpr std::uint32_t MaskRowBytes = 4;                              // 32 bits
    constexpr std::uint32_t ImageBytes = HeaderBytes + PaletteBytes + (ColourRowBytes + MaskRowBytes) * IconSize;

    std::vector<std::uint8_t> out;
    Put16(out, 0);  // the directory: reserved, type icon, one image
    Put16(out, 1);
    Put16(out, 1);
    out.push_back(IconSize);  // its entry
    out.push_back(IconSize);
    out.push_back(Colours);
    out.push_back(0);
    Put16(out, 1);  // planes
    Put16(out, BitsPerPixel);
    Put32(out, ImageBytes);
    Put32(out, DirectoryBytes);

    Put32(out, HeaderBytes);  // BITMAPINFOHEADER; the height counts the colour and the mask rows
    Put32(out, IconSize);
    Put32(out, IconSize * 2);
    Put16(out, 1);
    Put16(out, BitsPerPixel);
    for (int i = 0; i < 6; ++i) Put32(out, 0);  // uncompressed, sizes and counts implied

    for (const std::uint32_t c : shell::IconPalette) Put32(out, c);  // 0x00RRGGBB is B, G, R, 0 in the file

    for (std::int32_t y = IconSize - 1; y >= 0; --y)  // rows bottom-up
        for (std::int32_t x = 0; x < IconSize; x += 2)
            out.push_back(std::uint8_t(shell::IconIndex(x, y) << 4 | shell::IconIndex(x + 1, y)));
    // The mask: the picture is opaque everywhere, so no bit lets the background through.
    out.insert(out.end(), std::size_t(MaskRowBytes) * IconSize, 0);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon_writer OUTPUT.ico\n");
        return 2;
    }
    const std::vector<std::uint8_t> icon = EncodeIcon();
    std::ofstream file(argv[1], std::ios::binary);
    file.write(reinterpret_cast<const char*>(icon.data()), std::streamsize(icon.size()));
    if (!file) {
        std::fprintf(stderr, "icon_writer: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
