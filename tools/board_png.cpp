// Paints the board on a generated test picture and writes it as a PNG, so
// the board can be looked at without a display:
//   board_png [--time HH:MM:SS.mmm] [--steps N] [--dpi D] [--size WxH] out.png
// The time is the UTC time of day the walk is seeded from.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "board/arrangement.h"
#include "board/hole_tile.h"
#include "board/random.h"
#include "board/reference/drawing.h"
#include "shell/linux/freetype_renderer.h"
#include "tools/png_writer.h"
#include "tools/test_picture.h"

namespace {

// Parses the command line into Options, then runs the board's start-up and its steps on in-memory
// rasters and writes the result as a PNG. The parsers report bad input by returning false or an
// empty optional, and main alone prints messages and picks the exit code: 2 for bad arguments, 1
// when the picture cannot be written, 0 otherwise. One Board carries the state through main, so
// its calls depend on their order.
struct Options {
    board::UtcTimeOfDay Time;
    long Steps = 0;
    std::int32_t DpiY = 96;
    std::int32_t Width = 1024;
    std::int32_t Height = 768;
    std::string Output;
};

// Succeeds only if the number takes up the whole text: "12" passes, while "12x", " 12", "+12" and
// an empty text fail. After "12x" the value has already been set to 12, so callers must drop it on
// failure.
template <typename T>
bool ParseNumber(std::string_view text, T& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// "HH:MM:SS.mmm"
std::optional<board::UtcTimeOfDay> ParseTime(std::string_view text) {
    board::UtcTimeOfDay t;
    // The length is checked first, so the fixed positions below are all inside the text.
    if (text.size() != 12 || text[2] != ':' || text[5] != ':' || text[8] != '.') return std::nullopt;
    if (!ParseNumber(text.substr(0, 2), t.Hour) || !ParseNumber(text.substr(3, 2), t.Minute) ||
        !ParseNumber(text.substr(6, 2), t.Second) || !ParseNumber(text.substr(9, 3), t.Millisecond))
        return std::nullopt;
    // Milliseconds need no upper check, as three digits cannot exceed 999. A leap second, written
    // as 60, is refused.
    if (t.Hour > 23 || t.Minute > 59 || t.Second > 59) return std::nullopt;
    return t;
}

// Splits at the first 'x', so "640x480x2" fails because "480x2" is not a number. The width may be
// changed even when the height then fails; ParseOptions discards its options in that case.
bool ParseSize(std::string_view text, std::int32_t& width, std::int32_t& height) {
    const auto x = text.find('x');
    return x != std::string_view::npos && ParseNumber(text.substr(0, x), width) &&
           ParseNumber(text.substr(x + 1), height) && width > 0 && height > 0;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // An option given last without its value matches none of the option branches, and its
        // leading "--" keeps it from being the output name, so it ends in the refusal.
        const bool hasValue = i + 1 < argc;
        if (arg == "--time" && hasValue) {
            const auto time = ParseTime(argv[++i]);
            if (!time) return std::nullopt;
            options.Time = *time;
        } else if (arg == "--steps" && hasValue) {
            if (!ParseNumber(std::string_view(argv[++i]), options.Steps) || options.Steps < 0) return std::nullopt;
        } else if (arg == "--dpi" && hasValue) {
            if (!ParseNumber(std::string_view(argv[++i]), options.DpiY) || options.DpiY <= 0) return std::nullopt;
        } else if (arg == "--size" && hasValue) {
            if (!ParseSize(argv[++i], options.Width, options.Height)) return std::nullopt;
        } else if (!arg.starts_with("--") && options.Output.empty()) {
            // Only the first plain argument is taken; a second one finds Output filled and is
            // refused.
            options.Output = arg;
        } else {
            return std::nullopt;
        }
    }
    if (options.Output.empty()) return std::nullopt;
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const auto options = ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: %s [--time HH:MM:SS.mmm] [--steps N] [--dpi D] [--size WxH] out.png\n",
                     argc > 0 ? argv[0] : "board_png");
        return 2;
    }

    // The program's own start-up order: cell size, tile, picture, first hole,
    // first board (the picture with its grid lines), arrangement, steps.
    board::Board board;
    // Sets the tile's width and height, which the hole bitmap's raster below is sized from.
    board::ComputeTileSize(board, options->Width, options->Height);
    linux_desktop::FreeTypeRenderer font;
    board::PaintHoleBitmap(board, board::Raster(board.TileWidth, board.TileHeight), font, options->DpiY);
    board::Raster firstBoard(options->Width, options->Height);
    tools::PaintTestPicture(board, firstBoard);
    board::PlaceFirstHole(board, options->Time);
    // Printed before the steps, since MoveHole changes the hole's position.
    std::printf("first hole col %d row %d\n", board.HoleCol, board.HoleRow);
    // The lines are drawn into the source picture, so they are copied along with the cells when
    // the board is composed.
    for (const board::Rect& line : board::GridLines(board, options->Width, options->Height))
        firstBoard.FillRect(line, board::clBlack);
    board::ArrangeFirstBoard(board);
    for (long step = 0; step < options->Steps; ++step) board::MoveHole(board);
    // What the window shows: every cell copied from what the arrangement says it shows.
    board::Raster picture(options->Width, options->Height);
    // Composes into a second raster because cells are copied from other places in the first board;
    // writing over the source would destroy cells still to be copied.
    board::reference::ComposeBoard(board, firstBoard, picture, picture.Bounds());
    std::printf("after %ld steps: hole col %d row %d; tile %dx%d; font %s\n", options->Steps, board.HoleCol,
                board.HoleRow, board.TileWidth, board.TileHeight,
                font.FaceDescription({.Height = board::TileFontHeight(options->DpiY)}).c_str());

    // WritePng returns its error as text, and an empty string means the file was written.
    if (const std::string error = tools::WritePng(picture, options->Output); !error.empty()) {
        std::fprintf(stderr, "board_png: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
