// The whole program against the recording fake: the set-up order the user
// depends on, what the window shows, and the ways set-up can fail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_platform.h"
#include "shell/application.h"
#include "shell/errors.h"
#include "tests/named_case.h"

namespace {

using fake::FakePlatform;
using Log = std::vector<std::string>;

using test_support::PrintTo;

// PatternDesktop holds no pure red, so a red pixel on the captured desktop can be told apart as
// the tile's.
constexpr board::Pixel kRed = board::clRed;

// The cell whose tile-coloured inside shows where the hole is, or (-1, -1).
std::pair<int, int> HoleSeenAt(const board::Raster& window, int tileWidth, int tileHeight) {
    // (-1, -1) means no tile was seen; it stays the result if the scan finds none, and it equals
    // no real cell.
    std::pair<int, int> found{-1, -1};
    // One pixel per cell is enough. Offset 0 is the black frame and the text cells begin at 2, so
    // offset 1 is the tile's plain fill. For cell (3, 2) of 128x96 cells that is pixel (385, 193).
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            if (window.At(col * tileWidth + 1, row * tileHeight + 1) == kRed) {
                // A second match gets a value of its own, so a step that draws the tile in the new
                // cell but leaves it in the old one fails every comparison with a real cell.
                if (found.first != -1) return {-2, -2};  // two tiles on screen
                found = {col, row};
            }
    return found;
}

// Runs the program with `script` as the user's part of the event loop; the
// script closes the window unless told otherwise.
int RunWith(FakePlatform& platform, std::function<void(FakePlatform&)> script = {}) {
    // The script is captured by value, so it lives as long as the platform holds the wrapper. A
    // failed ASSERT inside it returns from the script alone; the close below still runs, so the
    // loop ends. A script that has already closed the window is not followed by a second request.
    platform.Script = [script](FakePlatform& p) {
        if (script) script(p);
        if (!p.QuitPosted()) p.RequestClose();
    };
    return shell::RunJumbrel(platform);
}

// A screen resolution and the font height expected at it. The pairs used here fit 8 * dpi / 72
// rounded to the nearest whole number and negated: 96 gives 10.67 and so -11, 120 gives 13.33 and
// so -13.
struct DpiCase {
    int dpi;
    int fontHeight;
};
// gtest finds this overload through the argument's namespace and prints "96dpi" for a failing case
// instead of the struct's raw bytes.
void PrintTo(const DpiCase& c, std::ostream* os) { *os << c.dpi << "dpi"; }

class StartOrder : public ::testing::TestWithParam<DpiCase> {};

// The log is compared as a whole, so an extra, missing or swapped call fails too. The script is
// empty, which makes this the shortest complete run: load, show, enter the loop, close, tear down.
TEST_P(StartOrder, CapturesBeforeAnyWindowAndCreatesTheWindowOnceInItsFinalForm) {
    FakePlatform platform;
    platform.DpiY = GetParam().dpi;
    EXPECT_EQ(RunWith(platform), 0);
    // The loading timer is stopped before the capture and the 10 ms one starts after the window is
    // shown, so no tick can come between. The 16 filled rectangles are 8 vertical and 8 horizontal
    // grid lines, one per column and row. Tear-down follows the quit: first the timer, then the
    // window.
    const Log expected{
        "timer-start 1000",     // attaching the tick handler while the form loads
        "create-image 128x96",  // the tile, painted in memory
        "timer-stop 1000",
        "create-picture 1024x768",
        "capture",                // no window of the program exists yet
        "copy-picture 1024x768",  // the first board
        "upload-picture 128x96",  // the tile, handed to the display once
        "fill-rects 16",          // the grid lines, on the first board
        "create-window 0,0 1024x768 borderless \"Jumbrel\"",
        "show-window",
        "timer-start 10",
        "run-loop",
        "post-quit",
        "timer-stop 10",
        "destroy-window",
    };
    EXPECT_EQ(platform.Log, expected);
    EXPECT_TRUE(platform.ErrorBoxes.empty());
    // Only the tile's font follows the screen's resolution.
    ASSERT_EQ(platform.Text.Requests.size(), 3u);
    // The three texts in the order they are rendered: the first bold, the other two regular. The
    // size check above must be fatal, because the loop indexes three requests.
    const int weights[] = {700, 400, 400};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(platform.Text.Requests[i].Height, GetParam().fontHeight);
        EXPECT_EQ(platform.Text.Requests[i].Weight, weights[i]);
        EXPECT_EQ(platform.Text.Requests[i].Name, "MS Sans Serif");
    }
}

// The expected log is the same for all three resolutions, which shows that the window and cell
// sizes do not depend on them.
INSTANTIATE_TEST_SUITE_P(Dpi, StartOrder, ::testing::Values(DpiCase{96, -11}, DpiCase{120, -13}, DpiCase{144, -16}));

TEST(Display, ShowsTheCapturedDesktopCutIntoCellsWithTheTileOnTheFirstHole) {
    FakePlatform platform;  // 00:00:00.000 UTC: the first hole is (0, 0)
    RunWith(platform, [](FakePlatform& p) {
        // One paint, cell by cell: nothing of the window is left unpainted.
        ASSERT_EQ(p.Presents.size(), 1u);
        // 8 x 8 cells with one copy each, the hole's cell included.
        EXPECT_EQ(p.Presents[0].size(), 64u);
        const board::Raster& w = p.WindowPixels;
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) {
                // The starting assumption is an untouched desktop pixel; the branches below
                // override it for the tile and the grid lines.
                board::Pixel expected = p.Desktop.At(x, y);
                if (x < 128 && y < 96) {
                    const bool frame = x == 0 || y == 0 || x == 127 || y == 95;
                    // The order matters where the rules meet: (0, 1) is frame and so black, (1, 5)
                    // is fill and so red. Pixels from (2, 2) up to the frame may hold text and are
                    // skipped.
                    if (frame) expected = board::clBlack;
                    else if (y == 1 || x == 1) expected = kRed;  // text cells start at (2, 2)
                    else continue;
                } else if (x % 128 == 0 || y % 96 == 0) {
                    // Each cell gives up its left column and top row to the grid, so x = 128 is
                    // black while x = 127 still shows the desktop below the first row.
                    expected = board::clBlack;
                }
                ASSERT_EQ(w.At(x, y), expected) << "at " << x << "," << y;
            }
    });
}

TEST(Display, PresentsOnlyTheTwoChangedCellsOncePerStepAndNeverChangesTheCapture) {
    FakePlatform platform;
    RunWith(platform, [](FakePlatform& p) {
        p.Tick();  // the first step goes up from row 0 to row 1
        // One paint from showing the window and one from the tick.
        ASSERT_EQ(p.Presents.size(), 2u);
        // The piece of cell (0, 1) of the first board slides up, the tile covers (0, 1).
        EXPECT_EQ(p.Presents[1],
                  (std::vector<board::CellCopy>{{{0, 0, 128, 96}, false, 0, 96}, {{0, 96, 128, 192}, true, 0, 0}}));
        // 200 more steps on top of the 2 paints so far make 202, one paint per tick. The size
        // check then starts at index 1, because paint 0 is the full one with 64 cells.
        p.Tick(200);
        EXPECT_EQ(p.Presents.size(), 202u);
        for (std::size_t i = 1; i < p.Presents.size(); ++i) ASSERT_EQ(p.Presents[i].size(), 2u) << "paint " << i;
        ASSERT_NE(p.CapturedInto, nullptr);
        // The strides thin out the samples but still land on grid lines, such as x = 640 (5 * 128)
        // and y = 672 (7 * 96). Lines or tiles drawn into the capture instead of its copy would
        // show up here.
        for (int y = 0; y < 768; y += 7)
            for (int x = 0; x < 1024; x += 5) ASSERT_EQ(p.CapturedInto->Pixels.At(x, y), p.Desktop.At(x, y));
    });
}

TEST(Display, AnExposedAreaIsRepaintedFromTheArrangementAndNothingElse) {
    FakePlatform platform;
    RunWith(platform, [](FakePlatform& p) {
        // Enough steps to move pieces away from their starting cells, so a repaint made from the
        // untouched first board would differ from what was on screen.
        p.Tick(37);
        board::Raster before(1024, 768);
        before.AssignPixels(p.WindowPixels);
        // x from 100 to 299 touches columns 0 to 2 and y from 50 to 199 touches rows 0 to 2, hence
        // nine copies, each clipped to the exposed area.
        const board::Rect exposed{100, 50, 300, 200};  // parts of nine cells
        // Spoils the area with a foreign colour first; without this a repaint that did nothing
        // would pass the comparison below.
        p.WindowPixels.FillRect(exposed, 0x123456);
        p.Expose(exposed);
        for (const board::CellCopy& copy : p.Presents.back())
            EXPECT_TRUE(board::Contains(exposed, copy.Target)) << copy.Target.Left << "," << copy.Target.Top;
        EXPECT_EQ(p.Presents.back().size(), 9u);
        // The whole window is compared, so this covers both the repair inside the area and the
        // absence of changes outside it.
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) ASSERT_EQ(p.WindowPixels.At(x, y), before.At(x, y)) << x << "," << y;
    });
}

TEST(Display, WithoutAPictureTheWindowShowsTheFormsBackgroundNotTheOldScreen) {
    FakePlatform platform;
    platform.FailImageNumber = 2;  // the screen's picture
    RunWith(platform, [](FakePlatform& p) {
        // With no picture there is nothing to copy from, so the paint has to go through the
        // background call, which the fake shows as FormFace.
        EXPECT_TRUE(p.Presents.empty());
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) ASSERT_EQ(p.WindowPixels.At(x, y), fake::FormFace) << x << "," << y;
    });
}

// A clock time, the hole's cell in the first paint, and its cell after each following tick. Cells
// are (column, row).
struct WalkCase {
    board::UtcTimeOfDay now;
    std::pair<int, int> first;
    std::vector<std::pair<int, int>> visits;
};
void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << "seeded at " << c.now.Hour << ":" << c.now.Minute << ":" << c.now.Second << "." << c.now.Millisecond;
}

class Walk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walk, TheWindowShowsTheHoleWhereTheSeedLeadsIt) {
    FakePlatform platform;
    platform.Now = GetParam().now;
    RunWith(platform, [](FakePlatform& p) {
        EXPECT_EQ(HoleSeenAt(p.WindowPixels, 128, 96), GetParam().first);
        // One tick per expected cell, and the tick includes the paint, so each step is read from
        // the window itself and not from the program's state.
        for (const auto& cell : GetParam().visits) {
            p.Tick();
            EXPECT_EQ(HoleSeenAt(p.WindowPixels, 128, 96), cell);
        }
    });
}

// Fixed paths for two clock times. Each step goes to a side neighbour, and going straight back is
// allowed: the first path runs (0, 1), (1, 1), (0, 1). A change in the seeding or in how a step is
// drawn from it would alter these lists.
INSTANTIATE_TEST_SUITE_P(Seeds, Walk,
                         ::testing::Values(WalkCase{{0, 0, 0, 0}, {0, 0}, {{0, 1}, {1, 1}, {0, 1}, {0, 2}}},
                                           WalkCase{{12, 34, 56, 789}, {3, 2}, {{2, 2}, {3, 2}, {3, 3}, {2, 3}}}));

TEST(Walk, GoesOnWhileMinimisedAndTheRestoredWindowShowsWhereItGot) {
    FakePlatform platform;
    RunWith(platform, [](FakePlatform& p) {
        p.Minimize(true);
        p.Tick(3);  // (0, 1), (1, 1), (0, 1)
        p.Minimize(false);
        // Serves whatever is marked by then, so the check reads the window as it looks after
        // restoring.
        p.PaintPending();
        EXPECT_EQ(HoleSeenAt(p.WindowPixels, 128, 96), std::make_pair(0, 1));
    });
}

TEST(Closing, EndsWithZeroStopsTheTimerAndTicksAlreadyQueuedMoveNothing) {
    FakePlatform platform;
    const int exitCode = RunWith(platform, [](FakePlatform& p) {
        const std::size_t presentsBefore = p.Presents.size();
        // Closing inside the script lets it go on after the quit was posted, which is the moment
        // ticks still waiting in the queue would arrive.
        p.RequestClose();
        EXPECT_TRUE(p.QuitPosted());
        p.Tick(3);
        EXPECT_EQ(p.Presents.size(), presentsBefore);
        EXPECT_EQ(HoleSeenAt(p.WindowPixels, 128, 96), std::make_pair(0, 0));
    });
    EXPECT_EQ(exitCode, 0);
    // Read after the program has returned, so these check the tear-down and not the close request.
    EXPECT_TRUE(platform.RunningTimers.empty());
    EXPECT_FALSE(platform.WindowExists);
}

TEST(Closing, ALostDisplayPassesOutOfTheProgramAndTheFormStillGoesCleanly) {
    FakePlatform platform;
    platform.Script = [](FakePlatform& p) {
        p.Tick();
        // The script throws without asking for a close, so the timer and the window can be
        // released only while the exception passes through the program.
        throw shell::EDisplayLost("the connection to the X server is gone");
    };
    EXPECT_THROW(shell::RunJumbrel(platform), shell::EDisplayLost);
    EXPECT_TRUE(platform.ErrorBoxes.empty());
    EXPECT_TRUE(platform.RunningTimers.empty());
    EXPECT_FALSE(platform.WindowExists);
}

TEST(Failures, TheRefusedTickTimerShowsOneBoxAndTheBoardStandsStill) {
    FakePlatform platform;
    // Refuses just the walking timer. The 1000 ms one still starts, so loading succeeds and the
    // failure comes after the window is shown.
    platform.RefusedIntervals = {10};
    platform.WhileErrorBoxOpen = [](FakePlatform& p) {
        // The window is up already and shows the first board behind the box.
        p.PaintPending();
        EXPECT_EQ(HoleSeenAt(p.WindowPixels, 128, 96), std::make_pair(0, 0));
    };
    // Tick serves running timers, and the loading timer is stopped by now, so five rounds move
    // nothing.
    const int exitCode = RunWith(platform, [](FakePlatform& p) {
        const std::size_t presentsBefore = p.Presents.size();
        p.Tick(5);
        EXPECT_EQ(p.Presents.size(), presentsBefore);
        EXPECT_EQ(HoleSeenAt(p.WindowPixels, 128, 96), std::make_pair(0, 0));
    });
    EXPECT_EQ(platform.ErrorBoxes, Log{"jumbrel|Not enough timers available."});
    // This failure is reported but not fatal: the user closes a window that stands still, and the
    // exit code is the normal one.
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(platform.Count("create-window 0,0 1024x768 borderless"), 1);
}

TEST(Failures, AWindowClosedWhileTheSetUpErrorIsShownEndsTheProgramWithZero) {
    FakePlatform platform;
    // The tile is the first image made, so the box opens during loading, before any window has
    // been created.
    platform.FailImageNumber = 1;
    // No Script is set here: the close request comes from inside the box, and the program has to
    // leave before it reaches the loop.
    platform.WhileErrorBoxOpen = [](FakePlatform& p) { p.RequestClose(); };
    EXPECT_EQ(shell::RunJumbrel(platform), 0);
    EXPECT_EQ(platform.Count("run-loop"), 0);
    EXPECT_EQ(platform.Count("create-window"), 0);
    EXPECT_TRUE(platform.RunningTimers.empty());
}

TEST(Failures, AWindowTheSystemRefusesIsShownInTheErrorBoxAndEndsTheProgramWithOne) {
    FakePlatform platform;
    platform.FailWindow = true;
    platform.Script = [](FakePlatform&) { FAIL() << "the loop ran without a window"; };
    EXPECT_EQ(shell::RunJumbrel(platform), 1);
    EXPECT_EQ(platform.ErrorBoxes, Log{"jumbrel|Error creating window."});
    // The refused attempt is logged as well, so a count of 1 means that creation was not tried
    // again.
    EXPECT_EQ(platform.Count("create-window"), 1);
    EXPECT_EQ(platform.Count("run-loop"), 0);
    EXPECT_TRUE(platform.RunningTimers.empty());
}

TEST(Failures, TheTimerRefusedWhileLoadingEndsTheProgramWithOne) {
    FakePlatform platform;
    platform.RefusedIntervals = {1000};
    EXPECT_EQ(RunWith(platform), 1);
    // The message names the property being read because the timer is armed while the form loads.
    // It is the first step of all, so no capture, window or loop may follow.
    EXPECT_EQ(platform.ErrorBoxes, Log{"jumbrel|Error reading Timer1.OnTimer: Not enough timers available."});
    EXPECT_EQ(platform.Count("capture"), 0);
    EXPECT_EQ(platform.Count("create-window"), 0);
    EXPECT_EQ(platform.Count("run-loop"), 0);
}

TEST(Failures, AFailedCaptureLaysTheBoardOutOnWhite) {
    FakePlatform platform;
    platform.FailCapture = true;
    RunWith(platform, [](FakePlatform& p) {
        const board::Raster& w = p.WindowPixels;
        // Starts at the second row and column of cells, which keeps the tile in cell (0, 0) out of
        // the comparison. What is left must be white, with black at each cell's left and top edge.
        for (int y = 96; y < 768; ++y)
            for (int x = 128; x < 1024; ++x)
                ASSERT_EQ(w.At(x, y), x % 128 == 0 || y % 96 == 0 ? board::clBlack : board::clWhite) << x << "," << y;
        EXPECT_EQ(HoleSeenAt(w, 128, 96), std::make_pair(0, 0));
    });
    // Unlike a failed image, a failed capture is not reported to the user.
    EXPECT_TRUE(platform.ErrorBoxes.empty());
}

// Every image the program has the platform make: in memory or kept by the display.
int ImagesMade(const FakePlatform& p) {
    return p.Count("create-image") + p.Count("create-picture") + p.Count("copy-picture") + p.Count("upload-picture");
}

struct ImageFailure {
    const char* name;
    int failingImage;    // 1 the tile, 2 the capture, 3 the first board, 4 the tile's upload
    const char* window;  // how the window is created afterwards
    bool tickTimerLeft;  // the timer armed while loading still runs
};

// Each case fails one of the four images made during set-up and expects the same single box, a
// usable window and a normal exit.
class ImageFailures : public ::testing::TestWithParam<ImageFailure> {};

TEST_P(ImageFailures, ShowOutOfResourcesAndNeverWalkAnUnfinishedBoard) {
    FakePlatform platform;
    platform.FailImageNumber = GetParam().failingImage;
    const int exitCode = RunWith(platform, [](FakePlatform& p) {
        // Read before any tick. When the tile fails, the 1000 ms timer has not been stopped yet,
        // so its handler really runs below and must cope with a board that was never built.
        EXPECT_EQ(p.RunningTimers.size(), GetParam().tickTimerLeft ? 1u : 0u);
        const std::size_t presentsBefore = p.Presents.size();
        const int imagesBefore = ImagesMade(p);
        p.Tick(5);
        // The ticks touch nothing: no picture is made for the board, nothing is shown.
        EXPECT_EQ(ImagesMade(p), imagesBefore);
        EXPECT_EQ(p.Presents.size(), presentsBefore);
        // The first paint reached every pixel of the window.
        for (int y = 0; y < p.WindowPixels.Height(); ++y)
            for (int x = 0; x < p.WindowPixels.Width(); ++x)
                ASSERT_NE(p.WindowPixels.At(x, y), fake::Unpainted) << x << "," << y;
    });
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(platform.ErrorBoxes, Log{"jumbrel|Out of system resources."});
    EXPECT_EQ(platform.Count("create-window"), 1);
    // Together with the count of 1 above, this shows that the one window created has exactly the
    // expected place, size and border.
    EXPECT_EQ(platform.Count(GetParam().window), 1);
}

// The tile fails before the form is made full-screen, so the window keeps its small bordered
// shape. The other three fail after the loading timer was stopped and before the 10 ms one starts,
// so they leave no timer and a borderless window over the whole screen.
INSTANTIATE_TEST_SUITE_P(
    Images, ImageFailures,
    ::testing::Values(ImageFailure{"Tile", 1, "create-window 200,108 127x89 bordered \"Jumbrel\"", true},
                      ImageFailure{"Capture", 2, "create-window 0,0 1024x768 borderless \"Jumbrel\"", false},
                      ImageFailure{"FirstBoard", 3, "create-window 0,0 1024x768 borderless \"Jumbrel\"", false},
                      ImageFailure{"TileUpload", 4, "create-window 0,0 1024x768 borderless \"Jumbrel\"", false}),
    [](const auto& info) { return std::string(info.param.name); });

// With 7 x 5 pixels for 8 x 8 cells there is less than one pixel per cell in either direction.
// Fifty steps must get through such cells without an error box, and the exit code must still be 0.
TEST(Screens, ASmallerScreenThanTheGridStillRunsAndClosesCleanly) {
    FakePlatform platform;
    platform.Screen = {7, 5};
    platform.Desktop = fake::PatternDesktop(7, 5);
    EXPECT_EQ(RunWith(platform, [](FakePlatform& p) { p.Tick(50); }), 0);
    EXPECT_TRUE(platform.ErrorBoxes.empty());
    EXPECT_EQ(platform.Count("create-window 0,0 7x5 borderless"), 1);
}

}  // namespace
