// KWin's own screenshot of the whole workspace, in the output's physical
// pixels: the picture the tests judge the program by on KDE Plasma.
//   kwin_screenshot           a PPM on stdout, without the pointer
//   kwin_screenshot --portal  a PPM on stdout, taken as KDE's desktop
//                             portal takes it: the pointer drawn in
// KWin hands the pixels over a pipe, and serves them only to an executable
// that a desktop file grants its screenshot interfaces, so the test names
// this tool in one.
#include <png.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Frame {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t stride = 0;
    uint32_t format = 0;
};

// The exit code when KWin closed the pipe before the whole picture came, as
// KWin 6.3 now and then does: its writer leaves the last few kilobytes in
// a buffer that it flushes once, without waiting, into a pipe still full.
constexpr int kShortPicture = 3;

// QImage's formats KWin sends raw: 32-bit pixels, blue first in memory.
constexpr uint32_t kFormatRgb32 = 4;
constexpr uint32_t kFormatArgb32 = 5;
constexpr uint32_t kFormatArgb32Premultiplied = 6;

int fail(const char* what, int error) {
    std::fprintf(stderr, "kwin_screenshot: %s: %s\n", what, std::strerror(error < 0 ? -error : error));
    return 1;
}

int fail_call(const sd_bus_error& error, int r) {
    std::fprintf(stderr, "kwin_screenshot: %s: %s\n", error.name ? error.name : "the call failed",
                 error.message ? error.message : std::strerror(-r));
    return 1;
}

// Everything KWin writes into the pipe until it closes its end.
bool read_all(int fd, std::vector<unsigned char>& data) {
    unsigned char chunk[65536];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        data.insert(data.end(), chunk, chunk + n);
    }
}

bool write_all(const void* data, size_t size) {
    return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
}

// The reply's a{sv}: the frame's size, stride and pixel format.
int read_frame(sd_bus_message* reply, Frame& frame) {
    int r = sd_bus_message_enter_container(reply, 'a', "{sv}");
    if (r < 0) return r;
    while ((r = sd_bus_message_enter_container(reply, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(reply, "s", &key)) < 0) return r;
        uint32_t* field = nullptr;
        if (std::strcmp(key, "width") == 0) field = &frame.width;
        if (std::strcmp(key, "height") == 0) field = &frame.height;
        if (std::strcmp(key, "stride") == 0) field = &frame.stride;
        if (std::strcmp(key, "format") == 0) field = &frame.format;
        r = field != nullptr ? sd_bus_message_read(reply, "v", "u", field) : sd_bus_message_skip(reply, "v");
        if (r < 0) return r;
        if ((r = sd_bus_message_exit_container(reply)) < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(reply);
}

// The current interface: raw pixels, with the pointer or without, written as a PPM.
int workspace_as_ppm(sd_bus* bus, bool with_pointer) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return fail("cannot make a pipe", errno);
    sd_bus_message* call = nullptr;
    int r = sd_bus_message_new_method_call(bus, &call, "org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                           "org.kde.KWin.ScreenShot2", "CaptureWorkspace");
    // One screen pixel to one picture pixel at any scale.
    if (r >= 0) {
        r = sd_bus_message_append(call, "a{sv}h", 2, "native-resolution", "b", 1, "include-cursor", "b",
                                  with_pointer ? 1 : 0, pipe_fds[1]);
    }
    if (r < 0) return fail("cannot build the call", r);
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its compound literal (C, not C++)
    sd_bus_message* reply = nullptr;
    r = sd_bus_call(bus, call, 10'000'000, &error, &reply);
    // The call holds its own copy of the pipe's end: both go, so that the
    // pipe ends where KWin stops writing.
    sd_bus_message_unref(call);
    close(pipe_fds[1]);
    if (r < 0) return fail_call(error, r);
    Frame frame;
    r = read_frame(reply, frame);
    if (r < 0) return fail("cannot read the reply", r);
    if (frame.format != kFormatRgb32 && frame.format != kFormatArgb32 && frame.format != kFormatArgb32Premultiplied) {
        std::fprintf(stderr, "kwin_screenshot: pixel format %u is not 32-bit\n", frame.format);
        return 1;
    }
    if (frame.stride < frame.width * 4) {
        std::fprintf(stderr, "kwin_screenshot: stride %u is short of width %u\n", frame.stride, frame.width);
        return 1;
    }
    std::vector<unsigned char> data;
    if (!read_all(pipe_fds[0], data)) return fail("cannot read the picture", errno);
    const size_t size = size_t{frame.stride} * frame.height;
    if (data.size() < size) {
        std::fprintf(stderr, "kwin_screenshot: KWin's picture ended %zu bytes short of its %zu\n", size - data.size(),
                     size);
        return kShortPicture;
    }

    std::string out = "P6\n" + std::to_string(frame.width) + " " + std::to_string(frame.height) + "\n255\n";
    out.reserve(out.size() + size_t{frame.width} * frame.height * 3);
    for (uint32_t y = 0; y < frame.height; ++y) {
        const unsigned char* row = data.data() + size_t{y} * frame.stride;
        for (uint32_t x = 0; x < frame.width; ++x) {
            const unsigned char* px = row + size_t{x} * 4;
            out += static_cast<char>(px[2]);
            out += static_cast<char>(px[1]);
            out += static_cast<char>(px[0]);
        }
    }
    if (!write_all(out.data(), out.size())) return fail("cannot write the picture", errno);
    sd_bus_message_unref(reply);
    return 0;
}

// The PNG's pixels as a PPM into `out`, read as the program reads the
// portal's file: any alpha dropped, not blended, so that both see the same
// colours. libpng's errors jump back here; what outlives the jump is the
// caller's.
bool decode_png(png_structp png, png_infop info, std::string& out, std::vector<unsigned char>& row) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_read_info(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) return false;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
    png_read_update_info(png, info);
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    if (png_get_rowbytes(png, info) != size_t{width} * 3) return false;
    out = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    out.reserve(out.size() + size_t{width} * height * 3);
    row.resize(size_t{width} * 3);
    for (uint32_t y = 0; y < height; ++y) {
        png_read_row(png, row.data(), nullptr);
        out.append(reinterpret_cast<const char*>(row.data()), row.size());
    }
    return true;
}

bool write_png_as_ppm(std::vector<unsigned char>& png_data) {
    std::FILE* file = fmemopen(png_data.data(), png_data.size(), "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    std::string out;
    std::vector<unsigned char> row;
    bool decoded = false;
    if (info != nullptr) {
        png_init_io(png, file);
        decoded = decode_png(png, info, out, row);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return decoded && write_all(out.data(), out.size());
}

// The first interface, which Plasma 5's portal calls: the whole screen
// with the pointer, at native size. The pipe carries a serialised QImage: a
// 32-bit flag that it is not null, then the picture as a PNG. Plasma 6 has
// it no more, and its portal asks the current interface for the pointer.
int workspace_as_portal_picture(sd_bus* bus) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return fail("cannot make a pipe", errno);
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its compound literal (C, not C++)
    sd_bus_message* reply = nullptr;
    int r = sd_bus_call_method(bus, "org.kde.KWin", "/Screenshot", "org.kde.kwin.Screenshot", "screenshotFullscreen",
                               &error, &reply, "hbb", pipe_fds[1], 1, 1);
    close(pipe_fds[1]);
    if (r < 0 && sd_bus_error_has_name(&error, SD_BUS_ERROR_UNKNOWN_OBJECT)) {
        sd_bus_error_free(&error);
        close(pipe_fds[0]);
        return workspace_as_ppm(bus, true);
    }
    if (r < 0) return fail_call(error, r);
    sd_bus_message_unref(reply);
    std::vector<unsigned char> data;
    if (!read_all(pipe_fds[0], data)) return fail("cannot read the picture", errno);
    static const unsigned char kNotNull[4] = {0, 0, 0, 1};
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (data.size() < 12 || std::memcmp(data.data(), kNotNull, 4) != 0 || std::memcmp(data.data() + 4, kPng, 8) != 0) {
        std::fprintf(stderr, "kwin_screenshot: kwin sent no PNG (%zu bytes)\n", data.size());
        return 1;
    }
    data.erase(data.begin(), data.begin() + 4);
    if (!write_png_as_ppm(data)) {
        std::fprintf(stderr, "kwin_screenshot: kwin's PNG could not be read\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool as_portal = argc > 1 && std::strcmp(argv[1], "--portal") == 0;
    sd_bus* bus = nullptr;
    int r = sd_bus_open_user(&bus);
    if (r < 0) return fail("cannot reach the session bus", r);
    int code = as_portal ? workspace_as_portal_picture(bus) : workspace_as_ppm(bus, false);
    sd_bus_unref(bus);
    return code;
}
