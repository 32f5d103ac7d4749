// The Win32 backend against the real GDI and USER (under Wine in CI): the
// pixel layout shared by the raster and the DIB, the tile font, the timers
// and the loop, the names the system gives.
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "board/hole_tile.h"
#include "shell/win32/dib_image.h"
#include "shell/win32/gdi_text_renderer.h"
#include "shell/win32/system_error.h"
#include "shell/win32/win32_platform.h"

namespace {

COLORREF AsColorRef(board::Pixel p) { return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF); }

TEST(DibImage, IsWhiteAtItsSizeAndEmptyBelowOnePixel) {
    const board::Raster image = win32::CreateDibImage(7, 5);
    ASSERT_EQ(image.Width(), 7);
    ASSERT_EQ(image.Height(), 5);
    for (std::int32_t y = 0; y < 5; ++y)
        for (std::int32_t x = 0; x < 7; ++x) ASSERT_EQ(image.At(x, y), board::clWhite) << x << "," << y;
    EXPECT_TRUE(win32::CreateDibImage(0, 5).IsEmpty());
    EXPECT_TRUE(win32::CreateDibImage(5, -1).IsEmpty());
    EXPECT_EQ(win32::DibDeviceContext(win32::CreateDibImage(0, 5)), nullptr);
}

// A raster pixel and the GDI pixel at the same place must be the same colour:
// a bottom-up DIB or swapped red and blue would show here.
TEST(DibImage, RasterAndGdiSeeTheSamePixelsAtTheSamePlaces) {
    board::Raster image = win32::CreateDibImage(6, 4);
    HDC dc = win32::DibDeviceContext(image);
    ASSERT_NE(dc, nullptr);
    struct Case {
        std::int32_t X, Y;
        board::Pixel Colour;
    };
    const std::vector<Case> written = {{0, 0, board::clRed}, {5, 0, board::clNavy}, {0, 3, 0x00FF00}, {5, 3, 0x123456}};
    for (const Case& c : written) image.Row(c.Y)[c.X] = c.Colour;
    for (const Case& c : written) EXPECT_EQ(GetPixel(dc, c.X, c.Y), AsColorRef(c.Colour)) << c.X << "," << c.Y;

    SetPixel(dc, 2, 1, RGB(0xAB, 0xCD, 0xEF));
    GdiFlush();
    EXPECT_EQ(image.At(2, 1), 0xABCDEFu);
    EXPECT_EQ(image.At(3, 1), board::clWhite);
}

TEST(DibImage, AForeignRasterHasNoDeviceContext) {
    const board::Raster plain(4, 4);
    EXPECT_EQ(win32::DibDeviceContext(plain), nullptr);
}

class TileFont : public ::testing::Test {
protected:
    static constexpr std::int32_t HeightAt96Dpi = -11;
    win32::GdiTextRenderer renderer;

    board::TextMask Render(std::string_view text, std::int32_t weight) {
        return renderer.Render(text, board::FontSpec{.Height = HeightAt96Dpi, .Weight = weight});
    }
    static int InkCount(const board::TextMask& m) {
        int n = 0;
        for (std::int32_t y = 0; y < m.Height; ++y)
            for (std::int32_t x = 0; x < m.Width; ++x) n += m.InkAt(x, y) ? 1 : 0;
        return n;
    }
};

// The cell is what GDI measures for the line, so the tile's opaque text
// background covers exactly what TextOutA would fill.
TEST_F(TileFont, CellIsTheMeasuredExtentOfTheLine) {
    for (const std::int32_t weight : {board::FontWeightNormal, board::FontWeightBold}) {
        HFONT font = CreateFontA(HeightAt96Dpi, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                 "MS Sans Serif");
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32A(dc, "Frandelwise", 11, &size);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(font);

        const board::TextMask mask = Render("Frandelwise", weight);
        EXPECT_EQ(mask.Width, size.cx) << weight;
        EXPECT_EQ(mask.Height, size.cy) << weight;
        EXPECT_GE(mask.Height, 11) << weight;  // the character height plus internal leading
    }
}

TEST_F(TileFont, GlyphsAreInkAndTheBackgroundIsNot) {
    const board::TextMask mask = Render("Kelmoa", board::FontWeightNormal);
    ASSERT_GT(mask.Width, 0);
    const int ink = InkCount(mask);
    EXPECT_GT(ink, 0);
    EXPECT_LT(ink, mask.Width * mask.Height / 2);
    for (std::int32_t x = 0; x < mask.Width; ++x) EXPECT_FALSE(mask.InkAt(x, 0)) << "ink in the top row at " << x;
}

TEST_F(TileFont, BoldIsHeavierThanRegular) {
    EXPECT_GT(InkCount(Render("Ubrik", board::FontWeightBold)), InkCount(Render("Ubrik", board::FontWeightNormal)));
}

TEST_F(TileFont, EmptyLineHasNoWidth) {
    const board::TextMask mask = Render("", board::FontWeightNormal);
    EXPECT_EQ(mask.Width, 0);
}

TEST(SystemError, MessageHasNoTrailingBreakOrFullStop) {
    const std::string message = win32::SystemErrorMessage(ERROR_NOT_ENOUGH_MEMORY);
    ASSERT_FALSE(message.empty());
    EXPECT_NE(message.back(), '.');
    EXPECT_NE(message.back(), '\n');
    EXPECT_NE(message.back(), '\r');
    EXPECT_TRUE(win32::SystemErrorMessage(0).empty());
}

TEST(ApplicationTitle, IsTheExecutableNameWithoutExtension) {
    win32::Win32Platform platform(GetModuleHandleA(nullptr));
    EXPECT_EQ(platform.GetApplicationTitle(), "win32_backend_test");
}

// Counts ticks per timer and ends the loop once the wanted number arrived.
class TickCounter : public shell::PlatformEvents {
public:
    TickCounter(shell::Platform& platform, int wanted) : platform_(platform), wanted_(wanted) {}
    void OnTimer(shell::TimerId timer) override {
        ids.push_back(timer);
        if (int(ids.size()) == wanted_) platform_.PostQuit();
    }
    void OnPaint(std::span<const board::Rect>) override {}
    void OnCloseRequest() override {}
    void OnMinimized(bool) override {}
    std::vector<shell::TimerId> ids;

private:
    shell::Platform& platform_;
    int wanted_;
};

TEST(Timer, TicksCarryTheIdStartTimerGaveAndStopAfterStopTimer) {
    win32::Win32Platform platform(GetModuleHandleA(nullptr));
    const shell::TimerId stopped = platform.StartTimer(10);
    const shell::TimerId running = platform.StartTimer(10);
    ASSERT_NE(stopped, 0u);
    ASSERT_NE(running, 0u);
    ASSERT_NE(stopped, running);
    platform.StopTimer(stopped);

    TickCounter counter(platform, 3);
    platform.Attach(counter);
    platform.RunEventLoop();
    EXPECT_EQ(counter.ids, (std::vector<shell::TimerId>{running, running, running}));
    platform.StopTimer(running);
}

}  // namespace
