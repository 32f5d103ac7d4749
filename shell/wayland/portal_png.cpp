#include "shell/wayland/portal_png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "shell/linux/unique_fd.h"
#include "shell/stderr_line.h"

namespace wayland {

namespace {

constexpr std::size_t SignatureBytes = 8;
// Rows read between two looks at the watch: a few milliseconds at most.
constexpr std::int64_t RowsPerWatch = 32;

// What the decoding leaves for the cause of a failure: libpng's message.
struct Decoding {
    std::string Cause;
};

void OnPngWarning(png_structp, png_const_charp) {}

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
    if (auto* decoding = static_cast<Decoding*>(png_get_error_ptr(png)); decoding != nullptr && message != nullptr)
        decoding->Cause = message;
    png_longjmp(png, 1);
}

// The decoding, with libpng's errors arriving as a jump back here: nothing
// with a destructor lives in this frame, and what must survive the jump is
// kept in `row` and `cause`, owned by the caller, and in libpng's own
// structures.
PngRead Decode(png_structp png, png_infop info, const PlacePicture& place, const WatchPngReading& watch,
               board::Raster& picture, std::vector<std::uint8_t>& row, std::string& cause) {
    // A PNG is a signature and then its header: a file that has both is one,
    // however it goes on.
    if (setjmp(png_jmpbuf(png)) != 0) return png_get_image_width(png, info) != 0 ? PngRead::Damaged : PngRead::NoPng;
    png_set_sig_bytes(png, int(SignatureBytes));
    png_read_info(png, info);
    const std::uint32_t width = png_get_image_width(png, info);
    const std::uint32_t height = png_get_image_height(png, info);
    const auto fitsNoLayout = [&] {
        cause = std::to_string(width) + "x" + std::to_string(height) + " fits no layout of the outputs";
        return PngRead::Unfit;
    };
    if (width > std::uint32_t(INT32_MAX) || height > std::uint32_t(INT32_MAX)) return fitsNoLayout();
    // Row by row only: an interlaced picture would need the whole of it.
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        cause = "it is interlaced";
        return PngRead::Unfit;
    }
    const std::optional<PictureCut> cut = place(std::int32_t(width), std::int32_t(height));
    if (!cut) return fitsNoLayout();

    // Any PNG becomes 8-bit B, G, R, X: a 32-bit word 0x..RRGGBB on a
    // little-endian machine.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != std::size_t(width) * 4) {
        cause = "its rows are not of 4 bytes a pixel once expanded";
        return PngRead::Unfit;
    }
    row.resize(std::size_t(width) * 4);

    const std::int64_t step = cut->Step;
    const std::int32_t rows = picture.Height(), columns = picture.Width();
    const std::int64_t lastRow = std::min<std::int64_t>(height - 1, cut->Top + (rows - 1) * step);
    for (std::int64_t y = 0; y <= lastRow; ++y) {
        if (watch && y % RowsPerWatch == 0)
            if (const std::optional<PngRead> stop = watch()) return *stop;
        png_read_row(png, row.data(), nullptr);
        if (y < cut->Top || (y - cut->Top) % step != 0) continue;
        board::Pixel* to = picture.Row(std::int32_t((y - cut->Top) / step));
        for (std::int32_t x = 0; x < columns; ++x) {
            const std::int64_t from = cut->Left + x * step;
            if (from >= std::int64_t(width)) break;
            std::uint32_t word = 0;
            std::memcpy(&word, row.data() + from * 4, sizeof word);
            to[x] = word & 0xFFFFFF;
        }
    }
    return PngRead::Read;
}

PngRead ReadFrom(std::FILE* file, const PlacePicture& place, const WatchPngReading& watch, board::Raster& picture,
                 std::string& cause) {
    std::uint8_t signature[SignatureBytes];
    errno = 0;
    if (std::fread(signature, 1, SignatureBytes, file) != SignatureBytes) {
        cause = std::ferror(file) != 0 ? "cannot read it: " + shell::ErrnoText(errno) : "it is no PNG";
        return PngRead::NoPng;
    }
    if (png_sig_cmp(signature, 0, SignatureBytes) != 0) {
        cause = "it is no PNG";
        return PngRead::NoPng;
    }
    Decoding decoding;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &decoding, OnPngError, OnPngWarning);
    if (png == nullptr) {
        cause = "no memory to read it";
        return PngRead::Damaged;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        cause = "no memory to read it";
        return PngRead::Damaged;
    }
    png_init_io(png, file);
    std::vector<std::uint8_t> row;
    PngRead result = PngRead::Damaged;
    try {
        result = Decode(png, info, place, watch, picture, row, cause);
    } catch (const std::bad_alloc&) {
        result = PngRead::Damaged;
        decoding.Cause = "no memory to read it";
    }
    png_destroy_read_struct(&png, &info, nullptr);
    // The screen's picture must not stay in freed memory either.
    if (!row.empty()) std::memset(row.data(), 0, row.size());
    if (result == PngRead::Damaged) cause = "it is damaged: " + decoding.Cause;
    if (result == PngRead::NoPng) cause = "it is no PNG: " + decoding.Cause;
    return result;
}

PngRead ReadAndDelete(const std::string& path, const PlacePicture& place, const WatchPngReading& watch,
                      board::Raster& picture, std::string& cause) {
    // A FIFO or a device would block the open or the reads for good; a link
    // may point anywhere.
    linux_desktop::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        cause = "cannot open it: " + shell::ErrnoText(errno);
        return PngRead::NoFile;
    }
    struct stat opened = {};
    if (fstat(fd.Get(), &opened) != 0) {
        cause = "cannot read it: " + shell::ErrnoText(errno);
        return PngRead::NoFile;
    }
    if (!S_ISREG(opened.st_mode)) {
        cause = "it is no regular file";
        return PngRead::NoFile;
    }
    std::FILE* file = fdopen(fd.Get(), "rb");
    if (file == nullptr) {
        cause = "cannot read it: " + shell::ErrnoText(errno);
        return PngRead::NoFile;
    }
    fd.Release();  // the file's now
    const PngRead result = ReadFrom(file, place, watch, picture, cause);
    std::fclose(file);
    if (result == PngRead::NoPng) return result;
    // Deleted only when the name still is the file just read.
    struct stat named = {};
    if (lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        unlink(path.c_str());
    return result;
}

}  // namespace

PngRead ReadAndDeletePortalPng(const std::string& path, const PlacePicture& place, board::Raster& picture,
                               const WatchPngReading& watch, std::string* cause) {
    std::string why;
    const PngRead result = ReadAndDelete(path, place, watch, picture, why);
    if (cause != nullptr) *cause = result == PngRead::Read ? std::string() : std::move(why);
    return result;
}

}  // namespace wayland
