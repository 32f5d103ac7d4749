/*
 * Encodes a raster through libpng one row at a time, unpacking each row into a single reused
 * buffer of three bytes per pixel. Failures come back as text, whether the raster is empty, the
 * file cannot be opened or libpng gives up. The file handle closes itself on every return, but
 * libpng's structs have to be destroyed by hand on each path once they exist.
 */
#include "tools/png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace tools {

std::string WritePng(const board::Raster& picture, const std::filesystem::path& file) {
    if (picture.IsEmpty()) return "empty picture";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"), &std::fclose);
    if (!out) return "cannot open " + file.string() + " for writing";

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return "libpng could not start";
    }
    std::vector<png_byte> row(std::size_t(picture.Width()) * 3);
    // libpng reports errors by longjmp; nothing with a destructor is created below this point.
    if (setjmp(png_jmpbuf(png)) != 0) {
        // Reached by a jump from any failing libpng call below, so this one exit releases the
        // structs for all of them.
        png_destroy_write_struct(&png, &info);
        return "libpng failed writing " + file.string();
    }
    png_init_io(png, out.get());
    png_set_IHDR(png, info, png_uint_32(picture.Width()), png_uint_32(picture.Height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        const board::Pixel* pixels = picture.Row(y);
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            // The top byte is dropped: 0x00123456 is stored as 0x12, 0x34, 0x56.
            row[std::size_t(x) * 3 + 0] = png_byte(pixels[x] >> 16);
            row[std::size_t(x) * 3 + 1] = png_byte(pixels[x] >> 8);
            row[std::size_t(x) * 3 + 2] = png_byte(pixels[x]);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
}

}  // namespace tools
