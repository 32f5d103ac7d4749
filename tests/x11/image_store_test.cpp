// The pictures on a real X server (an Xvfb of the test's own): what a
// window is painted with, read back, whether the board's copy of the capture
// is made yet or not, and the white of a picture where nothing covered it.
#include "shell/x11/image_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "shell/x11/display.h"

namespace {

constexpr std::int32_t Width = 64;
constexpr std::int32_t Height = 48;
constexpr std::uint32_t White = 0xFFFFFF;
constexpr std::uint32_t Black = 0x000000;

// The root's known pattern: every pixel differs from its neighbours.
std::uint32_t Desktop(std::int32_t x, std::int32_t y) {
    return std::uint32_t(x * 4) << 16 | std::uint32_t(y * 5) << 8 | std::uint32_t((x ^ y) & 0x3F);
}

// An Xvfb of its own screen (depth 24 unless told) and settings; nothing when it cannot start.
class Server {
public:
    explicit Server(std::string depth = "24", std::vector<std::string> settings = {}) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const std::string screen = std::to_string(Width) + "x" + std::to_string(Height) + "x" + depth;
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            std::vector<const char*> argv = {"Xvfb",     "-displayfd", fd.c_str(), "-nolisten",   "tcp",
                                             "-noreset", "-screen",    "0",        screen.c_str()};
            for (const std::string& setting : settings) argv.push_back(setting.c_str());
            argv.push_back(nullptr);
            execvp("Xvfb", const_cast<char* const*>(argv.data()));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&wait, 1, 10000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (c == '\n' && !number.empty()) name_ = ":" + number;
    }
    ~Server() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Empty when the server did not start.
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

class ImageStoreTest : public testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new Server; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        if (server_->Name().empty()) GTEST_SKIP() << "Xvfb did not start";
        x11::UniqueConnection connection(xcb_connect(server_->Name().c_str(), nullptr));
        ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
        display_ = std::make_unique<x11::Display>(std::move(connection), 0, server_->Name());
        ASSERT_EQ(display_->Screen().root_depth, 24);
        images_ = std::make_unique<x11::ImageStore>(*display_);
        PaintRoot();
    }

    xcb_connection_t* C() const { return display_->Connection(); }

    void PaintRoot() {
        std::vector<std::uint32_t> pixels;
        for (std::int32_t y = 0; y < Height; ++y)
            for (std::int32_t x = 0; x < Width; ++x) pixels.push_back(Desktop(x, y));
        const xcb_gcontext_t gc = xcb_generate_id(C());
        xcb_create_gc(C(), gc, display_->Root(), 0, nullptr);
        xcb_put_image(C(), XCB_IMAGE_FORMAT_Z_PIXMAP, display_->Root(), gc, Width, Height, 0, 0, 0, 24,
                      std::uint32_t(pixels.size() * 4), reinterpret_cast<const std::uint8_t*>(pixels.data()));
        xcb_free_gc(C(), gc);
        Sync();
    }

    // A round trip: the server has carried out everything sent before, and
    // every answer to it has been read.
    void Sync() { std::free(xcb_get_input_focus_reply(C(), xcb_get_input_focus(C()), nullptr)); }

    // What the copies paint: a pixmap of the screen's size stands in for the window.
    xcb_pixmap_t Target() {
        const xcb_pixmap_t target = xcb_generate_id(C());
        xcb_create_pixmap(C(), 24, target, display_->Root(), Width, Height);
        const xcb_gcontext_t gc = xcb_generate_id(C());
        const std::uint32_t red = 0xFF0000;
        xcb_create_gc(C(), gc, target, XCB_GC_FOREGROUND, &red);
        const xcb_rectangle_t all{0, 0, Width, Height};
        xcb_poly_fill_rectangle(C(), target, gc, 1, &all);
        gcs_.push_back(gc);
        return target;
    }

    std::vector<std::uint32_t> Read(xcb_drawable_t drawable) {
        Sync();
        auto* reply = xcb_get_image_reply(
            C(), xcb_get_image(C(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0, Width, Height, ~0u), nullptr);
        std::vector<std::uint32_t> pixels;
        if (reply == nullptr) return pixels;
        const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
        for (int i = 0; i < Width * Height; ++i) pixels.push_back(data[i] & 0xFFFFFF);
        std::free(reply);
        return pixels;
    }

    void Present(xcb_drawable_t target, const shell::DisplayPicture& board, const shell::DisplayPicture& tile,
                 const std::vector<board::CellCopy>& copies) {
        images_->Present(target, gcs_.front(), board, tile, copies);
    }

    void TearDown() override {
        if (display_ == nullptr) return;
        for (const xcb_gcontext_t gc : gcs_) xcb_free_gc(C(), gc);
        images_.reset();
        display_.reset();
    }

    static Server* server_;
    std::unique_ptr<x11::Display> display_;
    std::unique_ptr<x11::ImageStore> images_;
    std::vector<xcb_gcontext_t> gcs_;
};

Server* ImageStoreTest::server_ = nullptr;

// The grid of the tests' board: cells of 16 x 12, lines along each cell's top and left.
const std::vector<board::Rect> Lines = {
    {16, 0, 17, Height}, {32, 0, 33, Height}, {0, 12, Width, 13}, {0, 24, Width, 25}};

bool OnLine(std::int32_t x, std::int32_t y) {
    for (const board::Rect& r : Lines)
        if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return true;
    return false;
}

// Every cell of 16 x 12 from the board to its place turned by one cell: the
// target (x, y) shows board pixel ((x + 16) % 64, (y + 12) % 48).
std::vector<board::CellCopy> TurnedCells() {
    std::vector<board::CellCopy> copies;
    for (std::int32_t y = 0; y < Height; y += 12)
        for (std::int32_t x = 0; x < Width; x += 16)
            copies.push_back({{x, y, x + 16, y + 12}, false, (x + 16) % Width, (y + 12) % Height});
    return copies;
}

std::uint32_t BoardPixel(std::int32_t x, std::int32_t y) { return OnLine(x, y) ? Black : Desktop(x, y); }

TEST_F(ImageStoreTest, TheBoardShowsTheCaptureWithItsLinesBeforeAndAfterItsCopyIsMade) {
    const auto screen = images_->Create(Width, Height);
    images_->Capture(*screen, 0, 0);
    const auto board = images_->Copy(*screen);
    images_->Fill(*board, Lines, board::clBlack);
    // The first paint, straight from the screen's picture; the second after
    // the server answered, from the board's own copy. Both show the board.
    for (const char* paint : {"first", "second"}) {
        SCOPED_TRACE(paint);
        const xcb_pixmap_t target = Target();
        Present(target, *board, *board, TurnedCells());
        const std::vector<std::uint32_t> shown = Read(target);
        ASSERT_EQ(shown.size(), std::size_t(Width * Height));
        for (std::int32_t y = 0; y < Height; ++y)
            for (std::int32_t x = 0; x < Width; ++x)
                ASSERT_EQ(shown[std::size_t(y * Width + x)], BoardPixel((x + 16) % Width, (y + 12) % Height))
                    << "at " << x << "," << y;
        xcb_free_pixmap(C(), target);
    }
    // The screen's picture has no line on it.
    const xcb_pixmap_t target = Target();
    Present(target, *screen, *screen, {{{0, 0, Width, Height}, false, 0, 0}});
    const std::vector<std::uint32_t> shown = Read(target);
    for (std::int32_t y = 0; y < Height; ++y)
        for (std::int32_t x = 0; x < Width; ++x) ASSERT_EQ(shown[std::size_t(y * Width + x)], Desktop(x, y));
}

TEST_F(ImageStoreTest, ThePicturesChangeInTheOrderTheyWereDrawnOn) {
    // Drawing on the screen's picture after the board was copied from it
    // changes the screen's picture alone.
    const auto screen = images_->Create(Width, Height);
    images_->Capture(*screen, 0, 0);
    const auto board = images_->Copy(*screen);
    const board::Rect corner[] = {{0, 0, 8, 8}};
    images_->Fill(*screen, corner, board::clWhite);
    const xcb_pixmap_t fromBoard = Target();
    Present(fromBoard, *board, *board, {{{0, 0, Width, Height}, false, 0, 0}});
    EXPECT_EQ(Read(fromBoard)[0], Desktop(0, 0));
    const xcb_pixmap_t fromScreen = Target();
    Present(fromScreen, *screen, *screen, {{{0, 0, Width, Height}, false, 0, 0}});
    EXPECT_EQ(Read(fromScreen)[0], White);
}

TEST_F(ImageStoreTest, APictureIsWhiteWhereNoCaptureCoveredIt) {
    // Captured from the middle of the root: the right and bottom halves lie beyond it.
    const auto offset = images_->Create(Width, Height);
    images_->Capture(*offset, Width / 2, Height / 2);
    // Never captured, and a copy of that.
    const auto blank = images_->Create(Width, Height);
    const auto copy = images_->Copy(*blank);
    images_->Fill(*copy, Lines, board::clBlack);

    const xcb_pixmap_t first = Target();
    Present(first, *offset, *offset, {{{0, 0, Width, Height}, false, 0, 0}});
    const std::vector<std::uint32_t> shown = Read(first);
    for (std::int32_t y = 0; y < Height; ++y)
        for (std::int32_t x = 0; x < Width; ++x) {
            const bool covered = x < Width / 2 && y < Height / 2;
            ASSERT_EQ(shown[std::size_t(y * Width + x)], covered ? Desktop(x + Width / 2, y + Height / 2) : White)
                << "at " << x << "," << y;
        }
    const xcb_pixmap_t second = Target();
    Present(second, *copy, *blank, {{{0, 0, Width, Height}, false, 0, 0}, {{0, 0, 8, 8}, true, 0, 0}});
    const std::vector<std::uint32_t> lined = Read(second);
    for (std::int32_t y = 0; y < Height; ++y)
        for (std::int32_t x = 0; x < Width; ++x)
            ASSERT_EQ(lined[std::size_t(y * Width + x)], OnLine(x, y) && (x >= 8 || y >= 8) ? Black : White)
                << "at " << x << "," << y;
}

// Screens whose pixel values pass through the colormap: a palette of 256
// colours, and DirectColor with a ramp for each channel. What the program
// draws there shows in its own colours, each as the colormap holds it.
struct MappedScreen {
    const char* what;
    const char* depth;
    std::vector<std::string> settings;
};
void PrintTo(const MappedScreen& s, std::ostream* os) { *os << s.what; }

class MappedImageStoreTest : public testing::TestWithParam<MappedScreen> {
protected:
    void SetUp() override {
        server_ = std::make_unique<Server>(GetParam().depth, GetParam().settings);
        if (server_->Name().empty()) GTEST_SKIP() << "Xvfb did not start";
        x11::UniqueConnection connection(xcb_connect(server_->Name().c_str(), nullptr));
        ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
        display_ = std::make_unique<x11::Display>(std::move(connection), 0, server_->Name());
        images_ = std::make_unique<x11::ImageStore>(*display_);
    }
    void TearDown() override {
        images_.reset();
        display_.reset();
        server_.reset();
    }
    xcb_connection_t* C() const { return display_->Connection(); }

    // The colours the colormap shows for the pixels of the first `count` pixels of row 0 of `drawable`.
    std::vector<std::uint32_t> ShownColors(xcb_drawable_t drawable, std::int32_t count) {
        std::free(xcb_get_input_focus_reply(C(), xcb_get_input_focus(C()), nullptr));
        const x11::Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
            C(), xcb_get_image(C(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0, std::uint16_t(count), 1, ~0u), nullptr));
        if (!image) return {};
        const std::uint8_t* data = xcb_get_image_data(image.get());
        const int bytes = display_->Screen().root_depth == 8 ? 1 : 4;
        std::vector<std::uint32_t> values;
        for (std::int32_t i = 0; i < count; ++i) {
            std::uint32_t v = 0;
            std::memcpy(&v, data + i * bytes, std::size_t(bytes));  // this machine's order, as Xvfb's
            values.push_back(v);
        }
        const x11::Reply<xcb_query_colors_reply_t> colors(xcb_query_colors_reply(
            C(),
            xcb_query_colors(C(), display_->Screen().default_colormap, std::uint32_t(values.size()), values.data()),
            nullptr));
        if (!colors) return {};
        std::vector<std::uint32_t> shown;
        const xcb_rgb_t* rgb = xcb_query_colors_colors(colors.get());
        for (int i = 0; i < xcb_query_colors_colors_length(colors.get()); ++i)
            shown.push_back(std::uint32_t(rgb[i].red >> 8) << 16 | std::uint32_t(rgb[i].green >> 8) << 8 |
                            std::uint32_t(rgb[i].blue >> 8));
        return shown;
    }

    std::unique_ptr<Server> server_;
    std::unique_ptr<x11::Display> display_;
    std::unique_ptr<x11::ImageStore> images_;
};

TEST_P(MappedImageStoreTest, TheTileTheLinesAndTheBoxShowInTheirOwnColours) {
    // The tile's, the grid's, the form's and the error box's colours, in a row.
    const std::vector<board::Pixel> drawn = {board::clRed, board::clNavy, board::clBlack, board::clWhite,
                                             0xF0F0F0,     0xC0C0C0,      0x808080,       0x800000};
    board::Raster row(std::int32_t(drawn.size()), 1);
    for (std::size_t i = 0; i < drawn.size(); ++i) row.Row(0)[i] = drawn[i];
    const auto uploaded = images_->Upload(row);
    const xcb_pixmap_t target = xcb_generate_id(C());
    xcb_create_pixmap(C(), display_->Screen().root_depth, target, display_->Root(), Width, Height);
    const xcb_gcontext_t gc = xcb_generate_id(C());
    xcb_create_gc(C(), gc, target, 0, nullptr);
    const std::vector<board::CellCopy> rowCopy = {{{0, 0, row.Width(), 1}, false, 0, 0}};
    images_->Present(target, gc, *uploaded, *uploaded, rowCopy);
    EXPECT_EQ(ShownColors(target, row.Width()), std::vector<std::uint32_t>(drawn.begin(), drawn.end()));

    // Filled, as the grid lines are; and put, as the error box is.
    const auto filled = images_->Create(Width, Height);
    const board::Rect all[] = {{0, 0, Width, Height}};
    images_->Fill(*filled, all, board::clBlack);
    const std::vector<board::CellCopy> wholeCopy = {{{0, 0, Width, Height}, false, 0, 0}};
    images_->Present(target, gc, *filled, *filled, wholeCopy);
    EXPECT_EQ(ShownColors(target, 2), std::vector<std::uint32_t>(2, board::clBlack));
    const board::Rect areas[] = {row.Bounds()};
    images_->Put(target, gc, row, areas);
    EXPECT_EQ(ShownColors(target, row.Width()), std::vector<std::uint32_t>(drawn.begin(), drawn.end()));
    xcb_free_gc(C(), gc);
    xcb_free_pixmap(C(), target);
}

INSTANTIATE_TEST_SUITE_P(Screens, MappedImageStoreTest,
                         testing::Values(MappedScreen{"a palette of 256 colours", "8", {}},
                                         MappedScreen{"DirectColor", "24", {"-cc", "5"}}));

}  // namespace
