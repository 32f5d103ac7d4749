// Build tool, run on the build machine: writes the program's two icon files
// for windres to put among the resources.
//   icon_writer MAINICON.ico APPICON.ico
// MAINICON is the program's own icon, one 32 x 32 image in 16 colours from
// shell/icon_picture.h, which its windows and taskbar entry show. APPICON is
// the first icon of the executable, which the Windows shell shows the file
// with: the same design at 16, 32, 48 and 256 pixels, drawn by
// tools/icon_design.h, its 32 x 32 image the program's own.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

#include "shell/icon_picture.h"
#include "tools/icon_design.h"
#include "tools/icon_sizes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put16(Bytes& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void Put32(Bytes& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One image of an icon file: a BITMAPINFOHEADER whose height counts the
// colour and the mask rows, its palette if any, the colour rows and the mask
// rows, all bottom-up.
struct IconImage {
    std::int32_t Size;
    std::uint32_t BitsPerPixel;
    std::uint32_t Colours;  // palette entries; 0 without a palette
    Bytes Data;
};

void PutHeader(Bytes& out, std::int32_t size, std::uint32_t bitsPerPixel) {
    Put32(out, 40);
    Put32(out, std::uint32_t(size));
    Put32(out, std::uint32_t(size) * 2);
    Put16(out, 1);
    Put16(out, bitsPerPixel);
    for (int i = 0; i < 6; ++i) Put32(out, 0);  // uncompressed, sizes and counts implied
}

// The mask: every image is opaque everywhere, so no bit lets the background
// through. Its rows are whole 32-bit words.
void PutOpaqueMask(Bytes& out, std::int32_t size) {
    const std::size_t rowBytes = std::size_t((size + 31) / 32) * 4;
    out.insert(out.end(), rowBytes * std::size_t(size), 0);
}

// The program's own picture, in its 16 colours.
IconImage PaletteImage() {
    constexpr std::int32_t Size = shell::IconSize;
    IconImage image{Size, 4, shell::IconPalette.size(), {}};
    PutHeader(image.Data, Size, image.BitsPerPixel);
    for (const std::uint32_t c : shell::IconPalette) Put32(image.Data, c);  // 0x00RRGGBB is B, G, R, 0 in the file
    for (std::int32_t y = Size - 1; y >= 0; --y)
        for (std::int32_t x = 0; x < Size; x += 2)  // 16 bytes a row: already 4-byte aligned
            image.Data.push_back(std::uint8_t(shell::IconIndex(x, y) << 4 | shell::IconIndex(x + 1, y)));
    PutOpaqueMask(image.Data, Size);
    return image;
}

// The design at another size, in 32-bit colour with an opaque alpha.
IconImage DesignImage(std::int32_t size) {
    IconImage image{size, 32, 0, {}};
    PutHeader(image.Data, size, image.BitsPerPixel);
    const std::vector<std::uint32_t> pixels = tools::DrawIconDesign(size);
    for (std::int32_t y = size - 1; y >= 0; --y)
        for (std::int32_t x = 0; x < size; ++x) Put32(image.Data, 0xFF000000u | pixels[std::size_t(y * size + x)]);
    PutOpaqueMask(image.Data, size);
    return image;
}

Bytes EncodeIcon(const std::vector<IconImage>& images) {
    constexpr std::uint32_t EntryBytes = 16;
    Bytes out;
    Put16(out, 0);  // the directory: reserved, type icon, the number of images
    Put16(out, 1);
    Put16(out, std::uint32_t(images.size()));
    std::uint32_t offset = 6 + EntryBytes * std::uint32_t(images.size());
    for (const IconImage& image : images) {
        out.push_back(std::uint8_t(image.Size));  // 256 is written as 0
        out.push_back(std::uint8_t(image.Size));
        out.push_back(std::uint8_t(image.Colours));
        out.push_back(0);
        Put16(out, 1);  // planes
        Put16(out, image.BitsPerPixel);
        Put32(out, std::uint32_t(image.Data.size()));
        Put32(out, offset);
        offset += std::uint32_t(image.Data.size());
    }
    for (const IconImage& image : images) out.insert(out.end(), image.Data.begin(), image.Data.end());
    return out;
}

bool Write(const char* path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (file) return true;
    std::fprintf(stderr, "icon_writer: cannot write %s\n", path);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: icon_writer MAINICON.ico APPICON.ico\n");
        return 2;
    }
    std::vector<IconImage> sizes;
    for (const std::int32_t size : tools::WindowsIconSizes)
        sizes.push_back(size == shell::IconSize ? PaletteImage() : DesignImage(size));
    return Write(argv[1], EncodeIcon({PaletteImage()})) && Write(argv[2], EncodeIcon(sizes)) ? 0 : 1;
}
