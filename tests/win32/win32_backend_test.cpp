// The Win32 backend against the real GDI and USER (under Wine in CI): the
// pixel layout shared by the raster and the DIB, the pictures GDI keeps and
// the copies between them and the window, the tile font, what happens when
// GDI runs out of handles, the main window's style, the timers and the loop,
// the names the system gives.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "board/hole_tile.h"
#include "shell/errors.h"
#include "shell/win32/dib_image.h"
#include "shell/win32/gdi_picture.h"
#include "shell/win32/gdi_text_renderer.h"
#include "shell/win32/system_error.h"
#include "shell/win32/win32_platform.h"

namespace {

using win32::ToColorRef;
COLORREF AsColorRef(board::Pixel p) { return ToColorRef(p); }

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
        HFONT font =
            CreateFontA(HeightAt96Dpi, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, "MS Sans Serif");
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

// --- Pictures GDI keeps ---

// Every pixel of a picture, read back through its device context, one
// character each: the picture drawn as ASCII art.
std::vector<std::string> Art(const shell::DisplayPicture& picture,
                             const std::vector<std::pair<char, board::Pixel>>& key) {
    const win32::GdiPicture* gdi = win32::AsGdiPicture(picture);
    std::vector<std::string> rows;
    for (std::int32_t y = 0; y < picture.Height(); ++y) {
        std::string row;
        for (std::int32_t x = 0; x < picture.Width(); ++x) {
            const COLORREF c = GetPixel(gdi->Dc(), x, y);
            char ch = '?';
            for (const auto& [name, colour] : key)
                if (c == AsColorRef(colour)) ch = name;
            row += ch;
        }
        rows.push_back(row);
    }
    return rows;
}

const std::vector<std::pair<char, board::Pixel>> Colours = {
    {'.', board::clWhite}, {'#', board::clBlack}, {'r', board::clRed}, {'n', board::clNavy}};

class Pictures : public ::testing::Test {
protected:
    win32::Win32Platform platform{GetModuleHandleA(nullptr)};
};

TEST_F(Pictures, AreWhiteAtTheirSizeAndEmptyBelowOnePixel) {
    const auto picture = platform.CreatePicture(5, 3);
    ASSERT_NE(win32::AsGdiPicture(*picture), nullptr);
    EXPECT_EQ(picture->Width(), 5);
    EXPECT_EQ(picture->Height(), 3);
    EXPECT_EQ(Art(*picture, Colours), (std::vector<std::string>{".....", ".....", "....."}));
    for (const auto& [w, h] : {std::pair{0, 3}, {5, 0}, {-1, 3}}) {
        const auto empty = platform.CreatePicture(w, h);
        EXPECT_TRUE(empty->IsEmpty()) << w << "x" << h;
        EXPECT_EQ(win32::AsGdiPicture(*empty)->Dc(), nullptr) << w << "x" << h;
    }
}

// The grid lines land on exactly the rectangles asked for, nothing beside them.
TEST_F(Pictures, FillRectsFillsExactlyTheRectangles) {
    const auto picture = platform.CreatePicture(6, 4);
    const std::vector<board::Rect> lines = {{2, 0, 3, 4}, {0, 1, 6, 2}};
    platform.FillRects(*picture, lines, board::clBlack);
    EXPECT_EQ(Art(*picture, Colours), (std::vector<std::string>{"..#...", "######", "..#...", "..#..."}));
}

// The first board is a picture of its own: the grid lines drawn on it never
// reach the screen's picture it was copied from.
TEST_F(Pictures, ACopyHasTheSourcesPixelsAndIsItsOwn) {
    const auto screen = platform.CreatePicture(4, 3);
    const std::vector<board::Rect> red = {{0, 0, 2, 1}};
    platform.FillRects(*screen, red, board::clRed);
    const auto copy = platform.CopyPicture(*screen);
    EXPECT_EQ(Art(*copy, Colours), (std::vector<std::string>{"rr..", "....", "...."}));

    const std::vector<board::Rect> line = {{0, 2, 4, 3}};
    platform.FillRects(*copy, line, board::clNavy);
    EXPECT_EQ(Art(*copy, Colours), (std::vector<std::string>{"rr..", "....", "nnnn"}));
    EXPECT_EQ(Art(*screen, Colours), (std::vector<std::string>{"rr..", "....", "...."}));
}

// The tile is painted in memory and handed over once: a DIB of ours, a
// raster of plain memory and one whose rows are longer than its width all
// arrive pixel for pixel, the right way up.
TEST_F(Pictures, UploadKeepsEveryPixelOfTheImage) {
    const auto paint = [](board::Raster& image) {
        image.FillRect({0, 0, image.Width(), 1}, board::clRed);
        image.FillRect({0, image.Height() - 1, 1, image.Height()}, board::clNavy);
        image.FillRect({image.Width() - 1, 1, image.Width(), 2}, board::clBlack);
    };
    const std::vector<std::string> expected = {"rrrrr", "....#", "n...."};
    std::vector<board::Pixel> wide(7 * 3, board::clWhite);
    struct Case {
        const char* Name;
        board::Raster Image;
    };
    Case cases[] = {{"DIB", platform.CreateImage(5, 3)},
                    {"plain", board::Raster(5, 3)},
                    {"stride 7", board::Raster::Wrap(5, 3, wide.data(), 7, nullptr)}};
    for (Case& c : cases) {
        paint(c.Image);
        const auto tile = platform.UploadPicture(c.Image);
        EXPECT_EQ(Art(*tile, Colours), expected) << c.Name;
    }
}

// --- When GDI runs out of handles ---

// Takes every GDI handle the process may still have, and gives back a few.
class GdiHandleHog {
public:
    GdiHandleHog() {
        constexpr std::size_t Limit = 1 << 20;  // far beyond any system's quota
        while (handles_.size() < Limit) {
            HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
            if (brush == nullptr) break;
            handles_.push_back(brush);
        }
    }
    ~GdiHandleHog() {
        for (HBRUSH h : handles_) DeleteObject(h);
    }
    GdiHandleHog(const GdiHandleHog&) = delete;
    GdiHandleHog& operator=(const GdiHandleHog&) = delete;
    void GiveBack(std::size_t count) {
        for (; count > 0 && !handles_.empty(); --count) {
            DeleteObject(handles_.back());
            handles_.pop_back();
        }
    }
    bool RanOut() const { return !handles_.empty() && handles_.size() < (1 << 20); }

private:
    std::vector<HBRUSH> handles_;
};

enum class Failure { OutOfResources, NoCanvas, None };

// What an operation raised: the kind, and the text the error box would show.
std::pair<Failure, std::string> Outcome(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const shell::EOutOfResources& e) {
        return {Failure::OutOfResources, e.what()};
    } catch (const shell::Exception& e) {
        return {e.what() == std::string(shell::SNoCanvasHandle) ? Failure::NoCanvas : Failure::None, e.what()};
    }
    return {Failure::None, ""};
}

// With n handles left: a bitmap (the first handle each operation takes) or a
// font that cannot be had is out of resources; a memory device context that
// cannot be had is "Canvas does not allow drawing". Nothing is swallowed.
TEST(GdiHandlesRunOut, EveryFailureRaisesTheErrorTheBoxShows) {
    win32::Win32Platform platform(GetModuleHandleA(nullptr));
    const auto screen = platform.CreatePicture(8, 8);
    board::Raster plain(4, 4);
    struct Case {
        const char* Operation;
        std::size_t HandlesLeft;
        Failure Expected;
        std::function<void()> Run;
    };
    const auto text = [&] {
        const board::TextMask mask = platform.GetTextRenderer().Render("Rovin", board::FontSpec{});
        EXPECT_GT(mask.Width, 0);
    };
    const std::vector<Case> cases = {
        {"CreatePicture", 0, Failure::OutOfResources, [&] { platform.CreatePicture(8, 8); }},
        {"CreatePicture", 1, Failure::NoCanvas, [&] { platform.CreatePicture(8, 8); }},
        {"CopyPicture", 0, Failure::OutOfResources, [&] { platform.CopyPicture(*screen); }},
        {"CopyPicture", 1, Failure::NoCanvas, [&] { platform.CopyPicture(*screen); }},
        {"UploadPicture", 0, Failure::OutOfResources, [&] { platform.UploadPicture(plain); }},
        {"CreateImage", 0, Failure::OutOfResources, [&] { platform.CreateImage(4, 4); }},
        {"CreateImage", 1, Failure::NoCanvas, [&] { platform.CreateImage(4, 4); }},
        {"the tile's font", 0, Failure::OutOfResources, text},
        {"the text's measuring DC", 1, Failure::NoCanvas, text},
        {"the text cell's DC", 2, Failure::NoCanvas, text},
        {"the text with enough handles", 3, Failure::None, text},
    };
    for (const Case& c : cases) {
        std::pair<Failure, std::string> outcome;
        {
            GdiHandleHog hog;
            ASSERT_TRUE(hog.RanOut());
            hog.GiveBack(c.HandlesLeft);
            outcome = Outcome(c.Run);
        }
        EXPECT_EQ(outcome.first, c.Expected)
            << c.Operation << " with " << c.HandlesLeft << " handles left: \"" << outcome.second << "\"";
        if (c.Expected != Failure::None) {
            EXPECT_FALSE(outcome.second.empty()) << c.Operation;
        }
    }
}

// --- The main window ---

// Serves paints by a handler of the test's and ends the loop after each, or
// after a second when none came.
class PaintServer : public shell::PlatformEvents {
public:
    explicit PaintServer(shell::Platform& platform) : platform_(platform) {}
    std::function<void(std::span<const board::Rect>)> Handler;
    std::vector<board::Rect> Areas;  // those of the last paint
    std::vector<bool> Minimized;
    bool TimedOut = false;

    // Runs the loop until the next paint was served. Nothing is reported once
    // a loop ends, so each loop is attached anew.
    void ServeOnePaint() {
        TimedOut = false;
        platform_.Attach(*this);
        const shell::TimerId guard = platform_.StartTimer(1000);
        platform_.RunEventLoop();
        platform_.StopTimer(guard);
    }
    void OnTimer(shell::TimerId) override {
        TimedOut = true;
        platform_.PostQuit();
    }
    void OnPaint(std::span<const board::Rect> areas) override {
        Areas.assign(areas.begin(), areas.end());
        if (Handler) Handler(areas);
        platform_.PostQuit();
    }
    void OnCloseRequest() override {}
    void OnMinimized(bool minimized) override { Minimized.push_back(minimized); }

private:
    shell::Platform& platform_;
};

class MainWindow : public ::testing::Test {
protected:
    static constexpr std::int32_t W = 48, H = 32;
    win32::Win32Platform platform{GetModuleHandleA(nullptr)};
    PaintServer server{platform};

    void SetUp() override {
        platform.CreateMainWindow({.Bounds = {60, 40, 60 + W, 40 + H}, .Borderless = true, .Title = "Jumbrel test"});
        platform.ShowMainWindow();
        server.ServeOnePaint();  // the system's own first paint of the new window
        ASSERT_FALSE(server.TimedOut);
    }
    COLORREF WindowPixel(std::int32_t x, std::int32_t y) {
        HDC dc = GetDC(platform.MainWindow());
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(platform.MainWindow(), dc);
        return c;
    }
};

// Nothing of a frame: the client area is the whole window, and the style has
// neither caption nor border, but the system menu and the minimise box are
// there for the taskbar.
TEST_F(MainWindow, BorderlessHasNoFrameButTheTaskbarCanMinimiseIt) {
    HWND window = platform.MainWindow();
    const LONG_PTR style = GetWindowLongPtrA(window, GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX), WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX);
    EXPECT_EQ(style & (WS_CAPTION | WS_BORDER | WS_DLGFRAME | WS_THICKFRAME | WS_MAXIMIZEBOX), 0);
    RECT client{}, outer{};
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    EXPECT_EQ(client.right, W);
    EXPECT_EQ(client.bottom, H);
    EXPECT_EQ(outer.right - outer.left, W);
    EXPECT_EQ(outer.bottom - outer.top, H);

    // The taskbar's commands are system commands; the program hears of both.
    platform.Attach(server);
    SendMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(window));
    SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_EQ(server.Minimized, (std::vector<bool>{true, false}));
}

// A step marks two cells; when they lie apart the paint names those two, not
// the rectangle around them (which would repaint a whole row).
TEST_F(MainWindow, PaintNamesTheMarkedAreasNotTheirBoundingBox) {
    const board::Rect left{0, 8, 6, 16}, right{42, 8, 48, 16};
    platform.Invalidate(left);
    platform.Invalidate(right);
    server.ServeOnePaint();
    ASSERT_FALSE(server.TimedOut);
    std::vector<board::Rect> areas = server.Areas;
    std::sort(areas.begin(), areas.end(), [](const board::Rect& a, const board::Rect& b) { return a.Left < b.Left; });
    EXPECT_EQ(areas, (std::vector<board::Rect>{left, right}));
}

// A step's two cells are neighbours: the paint names the one rectangle
// they make together.
TEST_F(MainWindow, NeighbouringMarkedCellsPaintAsOneArea) {
    const board::Rect upper{6, 0, 12, 8}, lower{6, 8, 12, 16};
    platform.Invalidate(upper);
    platform.Invalidate(lower);
    server.ServeOnePaint();
    ASSERT_FALSE(server.TimedOut);
    EXPECT_EQ(server.Areas, (std::vector<board::Rect>{{6, 0, 12, 16}}));
}

// Each copy lands at its target from its own source and place.
TEST_F(MainWindow, PresentBoardCopiesEachCellFromItsSource) {
    const auto first = platform.CreatePicture(W, H);
    const std::vector<board::Rect> navy = {{30, 20, 36, 28}};
    platform.FillRects(*first, navy, board::clNavy);
    board::Raster hole(6, 8, board::clRed);
    hole.FillRect({0, 0, 6, 1}, board::clBlack);
    const auto tile = platform.UploadPicture(hole);

    const std::vector<board::CellCopy> copies = {
        {.Target = {0, 0, 6, 8}, .FromTile = false, .SourceX = 30, .SourceY = 20},
        {.Target = {6, 0, 12, 8}, .FromTile = true, .SourceX = 0, .SourceY = 0},
        {.Target = {12, 0, 48, 32}, .FromTile = false, .SourceX = 12, .SourceY = 0},
    };
    server.Handler = [&](std::span<const board::Rect>) { platform.PresentBoard(*first, *tile, copies); };
    platform.Invalidate({0, 0, W, H});
    server.ServeOnePaint();
    ASSERT_FALSE(server.TimedOut);

    EXPECT_EQ(WindowPixel(0, 0), AsColorRef(board::clNavy));  // the cell moved from (30, 20)
    EXPECT_EQ(WindowPixel(5, 7), AsColorRef(board::clNavy));
    EXPECT_EQ(WindowPixel(6, 0), AsColorRef(board::clBlack));  // the tile, its top row first
    EXPECT_EQ(WindowPixel(11, 7), AsColorRef(board::clRed));
    EXPECT_EQ(WindowPixel(31, 21), AsColorRef(board::clNavy));  // unmoved, at its own place
    EXPECT_EQ(WindowPixel(12, 0), AsColorRef(board::clWhite));
    EXPECT_EQ(WindowPixel(47, 31), AsColorRef(board::clWhite));
}

TEST_F(MainWindow, WithoutAPictureTheWindowShowsTheButtonFace) {
    server.Handler = [&](std::span<const board::Rect> areas) { platform.PaintWindowBackground(areas); };
    platform.Invalidate({0, 0, W, H});
    server.ServeOnePaint();
    ASSERT_FALSE(server.TimedOut);
    for (const auto& [x, y] : {std::pair{0, 0}, {W - 1, H - 1}, {W / 2, H / 2}})
        EXPECT_EQ(WindowPixel(x, y), GetSysColor(COLOR_BTNFACE)) << x << "," << y;
}

// The main window as the program makes it, over the primary monitor. Wine
// shrinks it with a smaller screen and never grows it back by itself; a
// change of scale suggests a rectangle scaled by the new scale.
class ScreenWindow : public ::testing::Test {
protected:
    win32::Win32Platform platform{GetModuleHandleA(nullptr)};
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};

    void SetUp() override {
        platform.CreateMainWindow(
            {.Bounds = {0, 0, screen.right, screen.bottom}, .Borderless = true, .Title = "Jumbrel test"});
        platform.ShowMainWindow();
    }
    RECT Bounds() {
        RECT r{};
        GetWindowRect(platform.MainWindow(), &r);
        return r;
    }
    void Shrink() {
        SetWindowPos(platform.MainWindow(), nullptr, 0, 0, screen.right / 2, screen.bottom / 2,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_EQ(Bounds().right, screen.right / 2);
    }
};

std::string Text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

TEST_F(ScreenWindow, ADisplayChangeMakesItCoverThePrimaryMonitorAgain) {
    Shrink();
    SendMessageA(platform.MainWindow(), WM_DISPLAYCHANGE, 32, MAKELPARAM(screen.right, screen.bottom));
    EXPECT_EQ(Text(Bounds()), Text(screen));
}

TEST_F(ScreenWindow, WhileMinimisedADisplayChangeWaitsForTheRestore) {
    HWND window = platform.MainWindow();
    SendMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(IsIconic(window));
    SendMessageA(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(screen.right, screen.bottom));
    EXPECT_TRUE(IsIconic(window)) << "a display change does not restore the window";
    SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_FALSE(IsIconic(window));
    EXPECT_EQ(Text(Bounds()), Text(screen));
}

// A suggestion that is the monitor's rectangle is taken; any other leaves
// the window covering the monitor, whatever the scale.
TEST_F(ScreenWindow, AChangeOfScaleKeepsItCoveringThePrimaryMonitor) {
    const RECT suggestions[] = {
        {0, 0, screen.right * 3 / 2, screen.bottom * 3 / 2},  // 100 % to 150 %
        {0, 0, screen.right / 2, screen.bottom / 2},          // 200 % to 100 %
        {screen.right, 0, screen.right * 2, screen.bottom},   // beside it
        screen,
    };
    for (const RECT& suggested : suggestions) {
        SCOPED_TRACE("suggested " + Text(suggested));
        const LRESULT result = SendMessageA(platform.MainWindow(), WM_DPICHANGED, MAKEWPARAM(144, 144),
                                            reinterpret_cast<LPARAM>(&suggested));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Text(Bounds()), Text(screen));
    }
}

// A window made elsewhere is the test's own business: a display change leaves it.
TEST_F(MainWindow, NotMadeOverThePrimaryMonitorADisplayChangeLeavesItWhereItIs) {
    SendMessageA(platform.MainWindow(), WM_DISPLAYCHANGE, 32, 0);
    RECT r{};
    GetWindowRect(platform.MainWindow(), &r);
    EXPECT_EQ(Text(r), "60,40 48x32");
}

// The system refuses the window (a CBT hook vetoes it, as one may on any
// Windows): the program hears of it as out of resources, and nothing later
// acts on a window that does not exist.
HHOOK vetoHook = nullptr;
LRESULT CALLBACK VetoMainWindow(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        char name[32] = {};
        GetClassNameA(reinterpret_cast<HWND>(wParam), name, sizeof name);
        if (std::string(name) == "TJumbrel") return 1;
    }
    return CallNextHookEx(vetoHook, code, wParam, lParam);
}

TEST(MainWindowRefused, CreationRaisesOutOfResourcesAndLeavesNoWindow) {
    win32::Win32Platform platform(GetModuleHandleA(nullptr));
    vetoHook = SetWindowsHookExA(WH_CBT, VetoMainWindow, nullptr, GetCurrentThreadId());
    ASSERT_NE(vetoHook, nullptr);
    const shell::WindowSpec window{.Bounds = {0, 0, 40, 30}, .Borderless = true, .Title = "Jumbrel test"};
    const auto [failure, message] = Outcome([&] { platform.CreateMainWindow(window); });
    UnhookWindowsHookEx(vetoHook);
    EXPECT_EQ(failure, Failure::OutOfResources);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(platform.MainWindow(), nullptr);
    platform.ShowMainWindow();
    platform.Invalidate({0, 0, 40, 30});
    EXPECT_EQ(platform.MainWindow(), nullptr);
}

}  // namespace
