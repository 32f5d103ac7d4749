// Small fixtures shared by the board tests: a fake font, rasters written as
// ASCII pictures, rasters with a guard band that shows any write outside, and
// a way to choose the generator's next state.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/hole_tile.h"
#include "board/raster.h"
#include "tests/named_case.h"

namespace board {

inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom << ")";
}

inline void PrintTo(const TextPlace& p, std::ostream* os) { *os << "(" << p.X << "," << p.Y << ")"; }

}  // namespace board

namespace board_test {

using test_support::PrintTo;

using board::Pixel;
using board::Raster;
using board::Rect;

// --- ASCII pictures -------------------------------------------------------
// One character per pixel. The tile's colours have fixed letters; the other
// letters stand for arbitrary "desktop" colours that are none of those.
inline const std::map<char, Pixel>& Palette() {
    static const std::map<char, Pixel> palette = [] {
        std::map<char, Pixel> p{
            {'#', board::clBlack}, {'.', board::clWhite}, {'R', board::clRed}, {'n', board::clNavy}};
        for (char c = 'a'; c <= 'z'; ++c)
            if (c != 'n') p[c] = 0x203040u + Pixel(c - 'a') * 0x010203u;
        for (char c = '0'; c <= '9'; ++c) p[c] = 0x605040u + Pixel(c - '0') * 0x030201u;
        return p;
    }();
    return palette;
}

inline char Letter(Pixel p) {
    for (const auto& [c, value] : Palette())
        if (value == p) return c;
    return '?';
}

// Rows separated by '\n'; every row must be as long as the first.
inline Raster FromAscii(const std::vector<std::string>& rows) {
    const auto height = std::int32_t(rows.size());
    const auto width = height == 0 ? 0 : std::int32_t(rows[0].size());
    Raster r(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) r.Row(y)[x] = Palette().at(rows[std::size_t(y)][std::size_t(x)]);
    return r;
}

// The picture as text, one row per line, so a mismatch shows as a readable diff.
inline std::string ToAscii(const Raster& r) {
    std::string out;
    for (std::int32_t y = 0; y < r.Height(); ++y) {
        for (std::int32_t x = 0; x < r.Width(); ++x) out += Letter(r.At(x, y));
        out += '\n';
    }
    return out;
}

inline std::string Lines(const std::vector<std::string>& rows) {
    std::string out;
    for (const auto& row : rows) out += row + '\n';
    return out;
}

// A picture in which every pixel has its own colour (for pictures up to 4096 x 2000),
// none of them black, white, red or navy, so any misplaced copy shows.
inline Pixel UniquePixel(std::int32_t x, std::int32_t y) { return 0x00800000u | Pixel(y * 4096 + x); }
inline Raster UniquePicture(std::int32_t width, std::int32_t height) {
    Raster r(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) r.Row(y)[x] = UniquePixel(x, y);
    return r;
}

inline std::vector<Pixel> Block(const Raster& r, const Rect& rect) {
    std::vector<Pixel> out;
    for (std::int32_t y = rect.Top; y < rect.Bottom; ++y)
        for (std::int32_t x = rect.Left; x < rect.Right; ++x) out.push_back(r.At(x, y));
    return out;
}

// True when the pixels inside `drawn` are `inside` and all others `outside`.
inline ::testing::AssertionResult OnlyInside(const Raster& r, const Rect& drawn, Pixel inside, Pixel outside) {
    for (std::int32_t y = 0; y < r.Height(); ++y)
        for (std::int32_t x = 0; x < r.Width(); ++x) {
            const bool in = x >= drawn.Left && x < drawn.Right && y >= drawn.Top && y < drawn.Bottom;
            if (r.At(x, y) != (in ? inside : outside))
                return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ")\n" << ToAscii(r);
        }
    return ::testing::AssertionSuccess();
}

// --- a raster with a guard band ---------------------------------------------
// The raster wraps the middle of a larger buffer whose border holds a
// sentinel; a write outside the raster lands on the border and shows.
class GuardedRaster {
public:
    static constexpr std::int32_t Guard = 16;
    static constexpr Pixel Sentinel = 0x00ABCDEF;

    GuardedRaster(std::int32_t width, std::int32_t height, Pixel fill = board::clWhite)
        : width_(width > 0 ? width : 0),
          height_(height > 0 ? height : 0),
          stride_(width_ + 2 * Guard),
          buffer_(
              std::make_shared<std::vector<Pixel>>(std::size_t(stride_) * std::size_t(height_ + 2 * Guard), Sentinel)) {
        for (std::int32_t y = 0; y < height_; ++y)
            for (std::int32_t x = 0; x < width_; ++x) buffer_->at(Index(x, y)) = fill;
        raster = Raster::Wrap(width, height, buffer_->data() + Index(0, 0), stride_, buffer_);
    }

    // True when every pixel of the border still holds the sentinel.
    bool GuardIntact() const {
        for (std::int32_t y = -Guard; y < height_ + Guard; ++y)
            for (std::int32_t x = -Guard; x < width_ + Guard; ++x) {
                const bool inside = x >= 0 && x < width_ && y >= 0 && y < height_;
                if (!inside && buffer_->at(Index(x, y)) != Sentinel) return false;
            }
        return true;
    }

    Raster raster;

private:
    std::size_t Index(std::int32_t x, std::int32_t y) const {
        return std::size_t(y + Guard) * std::size_t(stride_) + std::size_t(x + Guard);
    }

    std::int32_t width_;
    std::int32_t height_;
    std::int32_t stride_;
    std::shared_ptr<std::vector<Pixel>> buffer_;
};

// --- a fake font ------------------------------------------------------------
// Every character is CharWidth pixels wide; the cell is the character height
// plus 2 pixels of leading, so 13 px high at -11 (96 dpi). Each character
// inks a bar in its first column (its first two columns when bold) on the
// cell's rows 2 .. height-3, so the cell's top two and bottom two rows show
// the background. It records every request.
class FakeFont : public board::TextRenderer {
public:
    struct Request {
        std::string Text;
        std::string Name;
        std::int32_t Height;
        std::int32_t Weight;
    };

    explicit FakeFont(std::int32_t charWidth = 3) : CharWidth(charWidth) {}

    static std::int32_t CellHeight(std::int32_t fontHeight) { return (fontHeight < 0 ? -fontHeight : fontHeight) + 2; }

    board::TextMask Render(std::string_view text, const board::FontSpec& font) override {
        Requests.push_back({std::string(text), std::string(font.Name), font.Height, font.Weight});
        board::TextMask mask;
        mask.Width = CharWidth * std::int32_t(text.size());
        mask.Height = CellHeight(font.Height);
        mask.Ink = std::make_unique<std::uint8_t[]>(std::size_t(mask.Width) * std::size_t(mask.Height));
        std::memset(mask.Ink.get(), 0, std::size_t(mask.Width) * std::size_t(mask.Height));
        const std::int32_t inkColumns = font.Weight >= 700 ? 2 : 1;
        for (std::int32_t y = 2; y < mask.Height - 2; ++y)
            for (std::size_t i = 0; i < text.size(); ++i)
                for (std::int32_t c = 0; c < inkColumns && c < CharWidth; ++c)
                    mask.Ink[std::size_t(y) * std::size_t(mask.Width) + i * std::size_t(CharWidth) + std::size_t(c)] =
                        1;
        return mask;
    }

    const std::int32_t CharWidth;
    std::vector<Request> Requests;
};

// --- the generator ------------------------------------------------------------
// The state that the generator's next draw turns into `next`: the inverse of
// one step of the 32-bit LCG, so a test can choose the next draw exactly.
inline std::uint32_t StateBefore(std::uint32_t next) {
    constexpr std::uint32_t multiplier = 134775813;
    std::uint32_t inverse = multiplier;  // Newton's iteration doubles the correct low bits each round
    for (int i = 0; i < 5; ++i) inverse *= 2u - multiplier * inverse;
    return (next - 1u) * inverse;
}

// A next state whose top two bits are `code`: RandomBelow(4) then yields code.
inline std::uint32_t StateForDirection(std::int32_t code) {
    return StateBefore((std::uint32_t(code) << 30) | 0x12345u);
}

}  // namespace board_test
