// The floor of the first frame on X: a bare client that shows the same first
// board as the program and does nothing else. It paints the same hole tile
// (the board's own code, the same face through FreeType), copies the root
// window into one pixmap, draws the grid lines and the tile onto it, maps a
// plain window over the screen and copies the board in, with one round trip
// at the end. Then it waits to be ended. bench/e2e runs it by turns with the
// program and reports the program's first frame over this one's.
//
//   first_frame_floor        (on DISPLAY; ends on SIGTERM or SIGINT)
#include <xcb/xcb.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/arrangement.h"
#include "board/board.h"
#include "board/hole_tile.h"
#include "board/random.h"
#include "shell/linux/freetype_renderer.h"
#include "shell/linux/process_info.h"

namespace {

constexpr double MillimetresPerInch = 25.4;

int Fail(const char* what) {
    std::fprintf(stderr, "first_frame_floor: %s\n", what);
    return 2;
}

std::int32_t ScreenDpiY(const xcb_screen_t& screen) {
    if (screen.height_in_millimeters == 0) return board::DefaultDpi;
    return std::int32_t(double(screen.height_in_pixels) * MillimetresPerInch / screen.height_in_millimeters + 0.5);
}

xcb_rectangle_t ToX(const board::Rect& r) {
    return {std::int16_t(r.Left), std::int16_t(r.Top), std::uint16_t(r.Width()), std::uint16_t(r.Height())};
}

}  // namespace

int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) return Fail("cannot open the display");
    const xcb_screen_t& screen = *xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (screen.root_depth != 24) return Fail("only a screen of depth 24 is drawn on");
    const std::int32_t width = screen.width_in_pixels;
    const std::int32_t height = screen.height_in_pixels;

    board::Board b;
    board::ComputeTileSize(b, width, height);
    linux_desktop::FreeTypeRenderer font;
    board::PaintHoleBitmap(b, board::Raster(b.TileWidth, b.TileHeight, board::clWhite), font, ScreenDpiY(screen));
    board::PlaceFirstHole(b, linux_desktop::UtcTimeOfDay());

    const xcb_pixmap_t picture = xcb_generate_id(c);
    xcb_create_pixmap(c, screen.root_depth, picture, screen.root, std::uint16_t(width), std::uint16_t(height));
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t gcValues[] = {screen.black_pixel, XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
    xcb_create_gc(c, gc, screen.root, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, gcValues);
    xcb_copy_area(c, screen.root, picture, gc, 0, 0, 0, 0, std::uint16_t(width), std::uint16_t(height));

    std::vector<xcb_rectangle_t> lines;
    for (const board::Rect& line : board::GridLines(b, width, height)) lines.push_back(ToX(line));
    xcb_poly_fill_rectangle(c, picture, gc, std::uint32_t(lines.size()), lines.data());
    // The tile in the server's format, which at depth 24 is the raster's own.
    const board::Rect hole = board::HoleRect(b);
    std::vector<std::uint32_t> tile(std::size_t(b.TileWidth) * std::size_t(b.TileHeight));
    for (std::int32_t y = 0; y < b.TileHeight; ++y)
        std::memcpy(tile.data() + std::size_t(y) * std::size_t(b.TileWidth), b.HoleBitmap.Row(y),
                    std::size_t(b.TileWidth) * sizeof(std::uint32_t));
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, picture, gc, std::uint16_t(b.TileWidth), std::uint16_t(b.TileHeight),
                  std::int16_t(hole.Left), std::int16_t(hole.Top), 0, 24,
                  std::uint32_t(tile.size() * sizeof(std::uint32_t)),
                  reinterpret_cast<const std::uint8_t*>(tile.data()));

    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen.root, 0, 0, std::uint16_t(width), std::uint16_t(height),
                      0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen.root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    xcb_copy_area(c, picture, window, gc, 0, 0, 0, 0, std::uint16_t(width), std::uint16_t(height));
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (xcb_connection_has_error(c) != 0) return Fail("the connection failed");

    sigset_t ends;
    sigemptyset(&ends);
    sigaddset(&ends, SIGTERM);
    sigaddset(&ends, SIGINT);
    sigprocmask(SIG_BLOCK, &ends, nullptr);
    int signal = 0;
    sigwait(&ends, &signal);
    xcb_disconnect(c);
    return 0;
}
