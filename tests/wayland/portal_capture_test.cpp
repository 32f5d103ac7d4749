// The capture through the portal against a fake portal on a private bus:
// which answers are believed, which files are read and deleted, and that
// the capture ends at its deadline or a close signal, whatever the bus does.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "fake_portal.h"
#include "private_bus.h"
#include "shell/wayland/portal_capture.h"
#include "shell/wayland/portal_png.h"
#include "tests/named_case.h"

namespace wayland {
namespace {

using wayland_test::FakePortal;
using wayland_test::PortalAnswer;
using wayland_test::PortalScript;
using When = PortalAnswer::When;

using test_support::PrintTo;

constexpr std::int32_t OutputWidth = 8;
constexpr std::int32_t OutputHeight = 6;
// Pixels are 0xRRGGBB, the order in which WritePng takes them apart.
constexpr board::Pixel Blue = 0x0000FF;
constexpr board::Pixel Red = 0xFF0000;
constexpr auto LongDeadline = std::chrono::seconds(10);
// For the cases that must end at the deadline: short, so that the suite is quick.
constexpr auto ShortDeadline = std::chrono::milliseconds(300);

using Colors = std::function<board::Pixel(std::int32_t x, std::int32_t y)>;

// Asks `color` for each pixel, row by row from the top, and writes the result as an 8-bit RGB
// file. A failed assertion in here returns from this helper only; the test calling it runs on and
// is reported as failed.
void WritePng(const std::string& path, std::int32_t width, std::int32_t height, const Colors& color) {
    std::vector<std::uint8_t> rgb;
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            const board::Pixel p = color(x, y);
            // Red, 0xFF0000, becomes the bytes 255, 0, 0; the casts keep the low eight bits of
            // each shifted value.
            rgb.insert(rgb.end(), {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = std::uint32_t(width);
    image.height = std::uint32_t(height);
    image.format = PNG_FORMAT_RGB;
    // The second 0 is the row stride, which tells libpng that rows follow each other without
    // padding, as `rgb` holds them. The call returns 0 on failure and leaves the reason in
    // image.message.
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr), 0) << image.message;
}

void WriteFilledPng(const std::string& path, std::int32_t width, std::int32_t height, board::Pixel color) {
    WritePng(path, width, height, [color](std::int32_t, std::int32_t) { return color; });
}

// A PNG whose header claims a picture of `width` x `height` and that holds no rows.
void WriteHeaderOnlyPng(const std::string& path, std::uint32_t width, std::uint32_t height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Writes the signature and the header chunk. No row and no png_write_end follow, so the file
    // stops where the picture data should begin.
    png_write_info(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// The path is added unescaped, so it has to be absolute and free of characters that a URI must
// escape.
std::string Uri(const std::string& path) { return "file://" + path; }

// A script with a single answer, which the fake repeats should the capture ask more than once.
PortalScript Answering(std::uint32_t code, const std::string& uri, When time) {
    PortalScript script;
    script.Answers = {{code, uri, time}};
    return script;
}

bool Exists(const std::string& path) {
    struct stat st = {};
    // lstat looks at the name itself, so a symbolic link counts as existing whatever became of its
    // target.
    return lstat(path.c_str(), &st) == 0;
}

// Stops at the first pixel that differs; a picture without pixels passes.
bool AllPixels(const board::Raster& picture, board::Pixel color) {
    for (std::int32_t y = 0; y < picture.Height(); ++y)
        for (std::int32_t x = 0; x < picture.Width(); ++x)
            if (picture.At(x, y) != color) return false;
    return true;
}

// Gives each test a private session bus, a directory for its files and a picture to capture into.
// The bus is started once per suite, and the parameterized fixtures below inherit the same static
// pointer; that works because googletest runs one suite after another, setting up and tearing down
// the bus for each.
class PortalCapture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bus_ = new wayland_test::PrivateBus();
        // Set before any FakePortal is forked, so that the child inherits the address and joins
        // the same bus as the capture.
        if (!bus_->Address().empty()) setenv("DBUS_SESSION_BUS_ADDRESS", bus_->Address().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete bus_;
        bus_ = nullptr;
    }
    void SetUp() override {
        // A skip in SetUp keeps the test's body from running, so machines without dbus-daemon
        // report skips and not failures.
        if (bus_->Address().empty()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
        ASSERT_FALSE(dir_.Path().empty());
    }

    std::string File(const char* name) const { return dir_.Path() + "/" + name; }

    // Runs one capture into picture_ with defaults for a lone output of 8 x 6 at scale 1 and ten
    // seconds of patience. Tests name only what they vary; in `outputs` the primary comes first.
    PortalResult Capture(std::chrono::milliseconds deadline = LongDeadline,
                         std::vector<OutputPlace> outputs = {{0, 0, OutputWidth, OutputHeight, 1}},
                         linux_desktop::CloseSignals* close = nullptr) {
        PortalRequest request;
        request.Outputs = std::move(outputs);
        request.Deadline = deadline;
        request.CloseSignals = close;
        return CaptureWithPortal(request, picture_);
    }

    static wayland_test::PrivateBus* bus_;
    wayland_test::TempDir dir_;
    // Starts white, which no test file contains, so a capture that wrote nothing can be told from
    // one that copied blue or red.
    board::Raster picture_{OutputWidth, OutputHeight, board::clWhite};
};

wayland_test::PrivateBus* PortalCapture::bus_ = nullptr;

// What the answer's URI names, and what the capture must make of it.
struct FileCase {
    const char* name;
    std::function<std::string(const std::string& dir)> make;  // makes it, returns its path
    PortalResult result;
    bool stays;         // the file is still there afterwards
    const char* cause;  // the stderr line's, after the path; empty: no line
};

class PortalFile : public PortalCapture, public ::testing::WithParamInterface<FileCase> {};

// Serves one file through a successful answer and checks four things: the result, the exact stderr
// output, whether the file is left, and the pixels if it was captured.
TEST_P(PortalFile, ReadsAndDeletesOnlyARegularPngOfTheOutputsSize) {
    const FileCase& c = GetParam();
    const std::string path = c.make(dir_.Path());
    FakePortal portal(Answering(0, Uri(path), When::AtOnce));
    ASSERT_TRUE(portal.Started());
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Capture(), c.result);
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Compares all of stderr, so a case with an empty cause also demands that nothing was printed.
    EXPECT_EQ(err,
              *c.cause == '\0' ? "" : "Wayland: the screenshot portal's picture \"" + path + "\": " + c.cause + "\n");
    EXPECT_EQ(Exists(path), c.stays);
    if (c.result == PortalResult::Captured) {
        EXPECT_TRUE(AllPixels(picture_, Blue));
    }
}

// The cases draw the line between files: what is no regular PNG must stay untouched, while a PNG
// is deleted even when it cannot be used. "Missing" has `stays` false only because there was never
// a file.
INSTANTIATE_TEST_SUITE_P(
    Files, PortalFile,
    ::testing::Values(FileCase{"PngOfTheOutput",
                               [](const std::string& dir) {
                                   WriteFilledPng(dir + "/shot.png", OutputWidth, OutputHeight, Blue);
                                   return dir + "/shot.png";
                               },
                               PortalResult::Captured, false, ""},
                      FileCase{"TextFile",
                               [](const std::string& dir) {
                                   std::ofstream(dir + "/notes.txt") << "the user's own words\n";
                                   return dir + "/notes.txt";
                               },
                               PortalResult::Unreadable, true, "it is no PNG"},
                      // Opened for reading, a FIFO without a writer would block for good.
                      FileCase{"Fifo",
                               [](const std::string& dir) {
                                   mkfifo((dir + "/fifo").c_str(), 0600);
                                   return dir + "/fifo";
                               },
                               PortalResult::Unreadable, true, "it is no regular file"},
                      FileCase{"LinkToAPng",
                               [](const std::string& dir) {
                                   WriteFilledPng(dir + "/shot.png", OutputWidth, OutputHeight, Blue);
                                   // The link points to a perfectly good PNG, so only its being a
                                   // link can make the capture refuse it. The check afterwards is
                                   // on the link's own name.
                                   std::filesystem::create_symlink(dir + "/shot.png", dir + "/link.png");
                                   return dir + "/link.png";
                               },
                               PortalResult::Unreadable, true, "cannot open it: Too many levels of symbolic links"},
                      FileCase{"Directory",
                               [](const std::string& dir) {
                                   std::filesystem::create_directory(dir + "/folder");
                                   return dir + "/folder";
                               },
                               PortalResult::Unreadable, true, "it is no regular file"},
                      FileCase{"PngSmallerThanTheOutput",
                               [](const std::string& dir) {
                                   // Half of 8 x 6 is the 4x3 in the expected message. This PNG is
                                   // complete, so its size is all that is wrong with it.
                                   WriteFilledPng(dir + "/small.png", OutputWidth / 2, OutputHeight / 2, Blue);
                                   return dir + "/small.png";
                               },
                               PortalResult::Unreadable, false, "4x3 fits no layout of the outputs"},
                      // Believed, its header would have the picture's memory sized at 6.4 GB.
                      FileCase{"PngClaiming40000x40000",
                               [](const std::string& dir) {
                                   // 40000 x 40000 does not fit an 8 x 6 output either, yet the
                                   // expected cause is the damage: the missing rows have to be
                                   // reported ahead of the size.
                                   WriteHeaderOnlyPng(dir + "/huge.png", 40000, 40000);
                                   return dir + "/huge.png";
                               },
                               PortalResult::Unreadable, false, "it is damaged: Read Error"},
                      FileCase{"PngCutShort",
                               [](const std::string& dir) {
                                   // The header's size matches the output here, which leaves the
                                   // missing rows as the only reason to fail.
                                   WriteHeaderOnlyPng(dir + "/cut.png", OutputWidth, OutputHeight);
                                   return dir + "/cut.png";
                               },
                               PortalResult::Unreadable, false, "it is damaged: Read Error"},
                      FileCase{"Missing", [](const std::string& dir) { return dir + "/missing.png"; },
                               PortalResult::Unreadable, false, "cannot open it: No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// The watch stops the reading of a PNG in the middle, and the file, a
// picture of the screen, is deleted all the same.
TEST_F(PortalCapture, ThePicturesReadingStopsWhenTheWatchSaysSoAndItsFileIsDeleted) {
    // Tall enough that the watch is asked a second time while rows are still unread; the check of
    // the last row depends on that.
    constexpr std::int32_t TallHeight = 200;
    for (const PngRead stop : {PngRead::TimedOut, PngRead::CloseRequested}) {
        const std::string path = File("tall.png");
        WriteFilledPng(path, OutputWidth, TallHeight, Blue);
        board::Raster tall(OutputWidth, TallHeight, board::clWhite);
        int looks = 0;
        // Gives the same cut for any size, so the layout cannot be what ends the reading.
        const PlacePicture whole = [](std::int32_t, std::int32_t) { return PictureCut{0, 0, 1}; };
        const WatchPngReading stopAtSecondLook = [&]() -> std::optional<PngRead> {
            // The first look lets the reading go on, so that some rows arrive; the second ends it
            // with the reason under test, which must come back unchanged.
            if (++looks == 2) return stop;
            return std::nullopt;
        };
        const PngRead read = ReadAndDeletePortalPng(path, whole, tall, stopAtSecondLook);
        EXPECT_EQ(read, stop);
        // Exactly two looks: once told to stop, the reader must not ask again.
        EXPECT_EQ(looks, 2);
        EXPECT_FALSE(Exists(path));
        // Only the rows before the second look were read.
        EXPECT_EQ(tall.At(0, 0), Blue);
        // The last row still has the raster's starting white, which shows that the reading really
        // ended early.
        EXPECT_EQ(tall.At(0, TallHeight - 1), board::clWhite);
    }
}

TEST_F(PortalCapture, AnAnswerFromAnotherClientOnTheBusIsIgnored) {
    WriteFilledPng(File("intruder.png"), OutputWidth, OutputHeight, Red);
    WriteFilledPng(File("shot.png"), OutputWidth, OutputHeight, Blue);
    PortalScript script = Answering(0, Uri(File("shot.png")), When::AtOnce);
    // The intruder's signal has the same path, interface and member as the real answer and arrives
    // first; only its sender tells them apart. Red against blue then shows whose file was read.
    script.ForeignUri = Uri(File("intruder.png"));
    FakePortal portal(script);
    ASSERT_TRUE(portal.Started());
    EXPECT_EQ(Capture(), PortalResult::Captured);
    EXPECT_TRUE(AllPixels(picture_, Blue));
    // A file named by someone other than the portal must be neither read nor deleted.
    EXPECT_TRUE(Exists(File("intruder.png")));
    EXPECT_FALSE(Exists(File("shot.png")));
}

// Where the portal answers: on another path than the predicted one, or
// before its reply to the call.
struct AnswerPlaceCase {
    const char* name;
    // When empty, the fake answers on the path predicted from the caller's name and token.
    std::string handle;
    When time;
};

class PortalAnswerPlace : public PortalCapture, public ::testing::WithParamInterface<AnswerPlaceCase> {};

TEST_P(PortalAnswerPlace, IsTakenAtOnce) {
    WriteFilledPng(File("shot.png"), OutputWidth, OutputHeight, Blue);
    PortalScript script = Answering(0, Uri(File("shot.png")), GetParam().time);
    script.ReturnedHandle = GetParam().handle;
    FakePortal portal(script);
    ASSERT_TRUE(portal.Started());
    // Not taken, the answer would leave the capture waiting until the deadline.
    EXPECT_EQ(Capture(std::chrono::seconds(30)), PortalResult::Captured);
    EXPECT_TRUE(AllPixels(picture_, Blue));
}

// The second case is the hardest: the answer arrives on a path the caller could not predict,
// before the reply that names it. The third keeps the predicted path and changes only the order.
INSTANTIATE_TEST_SUITE_P(
    Answers, PortalAnswerPlace,
    ::testing::Values(AnswerPlaceCase{"OnTheReturnedHandle", "/org/freedesktop/portal/desktop/request/elsewhere/1",
                                      When::AtOnce},
                      AnswerPlaceCase{"OnTheReturnedHandleBeforeTheReply",
                                      "/org/freedesktop/portal/desktop/request/elsewhere/2", When::BeforeReply},
                      AnswerPlaceCase{"BeforeTheReply", "", When::BeforeReply}),
    [](const auto& info) { return std::string(info.param.name); });

// The fake holds its answer back until it is asked to close the request, so the answer comes after
// the deadline has passed. The result stays TimedOut and the picture stays white, but the file
// that the answer names must still be removed.
TEST_F(PortalCapture, ARequestLeftAtTheDeadlineIsClosedAndItsLateAnswersFileDeleted) {
    WriteFilledPng(File("late.png"), OutputWidth, OutputHeight, Blue);
    FakePortal portal(Answering(0, Uri(File("late.png")), When::OnClose));
    ASSERT_TRUE(portal.Started());
    EXPECT_EQ(Capture(ShortDeadline), PortalResult::TimedOut);
    // The fake logs "close" before it sends the late answer, so a capture that has dealt with that
    // answer finds both lines already in the pipe.
    EXPECT_EQ(portal.Events(), (std::vector<std::string>{"call", "close"}));
    EXPECT_FALSE(Exists(File("late.png")));
    EXPECT_TRUE(AllPixels(picture_, board::clWhite));
}

TEST_F(PortalCapture, ACloseSignalEndsTheWaitAndClosesTheRequest) {
    // Has to be set up before the portal can send SIGINT, whose default action would end the test
    // process.
    linux_desktop::CloseSignals signals("test");
    ASSERT_GE(signals.Fd(), 0);
    PortalScript script = Answering(0, "", When::Never);
    // The signal is sent when the call arrives and no answer ever follows, so with a deadline of
    // 30 seconds only the signal can end the wait this early.
    script.InterruptCaller = true;
    FakePortal portal(script);
    ASSERT_TRUE(portal.Started());
    EXPECT_EQ(Capture(std::chrono::seconds(30), {{0, 0, OutputWidth, OutputHeight, 1}}, &signals),
              PortalResult::CloseRequested);
    EXPECT_EQ(portal.Events(), (std::vector<std::string>{"call", "close"}));
}

TEST_F(PortalCapture, ABusThatAcceptsAndNeverSpeaksEndsAtTheDeadline) {
    wayland_test::PrivateBus stalled;
    ASSERT_FALSE(stalled.Address().empty());
    stalled.Stop();
    // The variable holds for the whole process, so it points to the stalled bus only around the
    // capture and is put back before anything is checked; later tests in the suite rely on the
    // suite's own bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", stalled.Address().c_str(), 1);
    const PortalResult result = Capture(ShortDeadline);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_->Address().c_str(), 1);
    EXPECT_EQ(result, PortalResult::TimedOut);
}

// The bus works, but no FakePortal was started, so nobody owns the portal's name.
TEST_F(PortalCapture, NobodyOnTheBusIsNoPortal) { EXPECT_EQ(Capture(), PortalResult::NoPortal); }

// The answers of the calls in turn, and what the capture makes of them.
struct RetryCase {
    const char* name;
    std::vector<std::uint32_t> codes;  // each answer comes with a PNG of its own
    PortalResult result;
    // May exceed the number of codes, since the fake repeats its last answer for further calls.
    std::size_t calls;
};

class PortalRetry : public PortalCapture, public ::testing::WithParamInterface<RetryCase> {};

// Gives every scripted answer a file of its own, then checks the result, how often the portal was
// called, and that each file named in an answer it got is gone.
TEST_P(PortalRetry, AsksAgainOnlyAfterACancelledAnswerAndDeletesEveryFile) {
    const RetryCase& c = GetParam();
    PortalScript script;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < c.codes.size(); ++i) {
        files.push_back(File(("shot" + std::to_string(i) + ".png").c_str()));
        WriteFilledPng(files.back(), OutputWidth, OutputHeight, Blue);
        script.Answers.push_back({c.codes[i], Uri(files.back()), When::AtOnce});
    }
    FakePortal portal(script);
    ASSERT_TRUE(portal.Started());
    EXPECT_EQ(Capture(), c.result);
    const std::vector<std::string> events = portal.Events();
    // Counts the "call" lines alone, so a "close" among the events does not matter.
    EXPECT_EQ(std::size_t(std::count(events.begin(), events.end(), "call")), c.calls);
    // With codes {1} and four calls only one file was written, so the smaller number, 1, bounds
    // the loop.
    for (std::size_t i = 0; i < std::min(c.calls, files.size()); ++i) EXPECT_FALSE(Exists(files[i])) << files[i];
}

// Three cancelled answers are followed by a fourth call, whose answer is final: {1, 1, 1, 0} still
// succeeds, while {1}, repeated by the fake, ends as Cancelled after 4 calls. Code 2 is not
// retried.
INSTANTIATE_TEST_SUITE_P(
    Answers, PortalRetry,
    ::testing::Values(RetryCase{"CancelledThenSuccess", {1, 0}, PortalResult::Captured, 2},
                      RetryCase{"CancelledThreeTimesThenSuccess", {1, 1, 1, 0}, PortalResult::Captured, 4},
                      RetryCase{"CancelledEveryTime", {1}, PortalResult::Cancelled, 4},
                      RetryCase{"Failed", {2}, PortalResult::Refused, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortalCapture, ADbusErrorOfAPortalThatIsThereGoesToStderrWithItsNameAndTextOnOneLine) {
    PortalScript script;
    script.ErrorName = "org.example.Portal.Broken";
    // Has a newline inside and one at the end: in the expected line the inner one is a space and
    // the last one is only the line's own end.
    script.ErrorText = "the desktop's part crashed\nTraceback (most recent call last):\n";
    FakePortal portal(script);
    ASSERT_TRUE(portal.Started());
    ::testing::internal::CaptureStderr();
    // Kept in a variable so that stderr is handed back before any check can print a failure of its
    // own.
    const PortalResult result = Capture();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, PortalResult::Refused);
    EXPECT_EQ(err,
              "Wayland: the screenshot portal failed: org.example.Portal.Broken: the desktop's part crashed "
              "Traceback (most recent call last):\n");
}

// A picture of two outputs: the primary is cut out at its place.
struct CutCase {
    const char* name;
    std::vector<OutputPlace> outputs;  // the primary first
    std::int32_t width, height;        // the picture's
    Colors picture;
};

class PortalCut : public PortalCapture, public ::testing::WithParamInterface<CutCase> {};

// Everything outside the primary's place is red, so a cut that is off by a single pixel brings red
// into picture_ and fails.
TEST_P(PortalCut, ThePrimaryOutputIsCutOutOfThePictureOfAll) {
    const CutCase& c = GetParam();
    WritePng(File("all.png"), c.width, c.height, c.picture);
    FakePortal portal(Answering(0, Uri(File("all.png")), When::AtOnce));
    ASSERT_TRUE(portal.Started());
    EXPECT_EQ(Capture(LongDeadline, c.outputs), PortalResult::Captured);
    EXPECT_TRUE(AllPixels(picture_, Blue));
}

// In the first case the primary starts at x = 8 of a 16 x 6 picture, so columns 8 to 15 are blue;
// in the second it starts at y = 6 of an 8 x 12 picture, so rows 6 to 11 are.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PortalCut,
    ::testing::Values(CutCase{"PrimaryRightOfAnother",
                              {{OutputWidth, 0, OutputWidth, OutputHeight, 1}, {0, 0, OutputWidth, OutputHeight, 1}},
                              2 * OutputWidth,
                              OutputHeight,
                              [](std::int32_t x, std::int32_t) { return x < OutputWidth ? Red : Blue; }},
                      CutCase{"PrimaryBelowAnother",
                              {{0, OutputHeight, OutputWidth, OutputHeight, 1}, {0, 0, OutputWidth, OutputHeight, 1}},
                              OutputWidth,
                              2 * OutputHeight,
                              [](std::int32_t, std::int32_t y) { return y < OutputHeight ? Red : Blue; }},
                      // Logical layout, drawn at the other output's scale 2: the primary at
                      // scale 1 is drawn twice as dense, one of each 2 x 2 pixels taken.
                      CutCase{"PrimaryAtScale1BesideScale2",
                              {{OutputWidth, 0, OutputWidth, OutputHeight, 1},
                               {0, 0, 2 * OutputWidth, 2 * OutputHeight, 2}},
                              4 * OutputWidth,
                              2 * OutputHeight,
                              [](std::int32_t x, std::int32_t y) {
                                  // The other output is 16 x 12 at scale 2, thus 8 x 6 in the
                                  // layout, and both together are 16 x 6, drawn twice as dense as
                                  // 32 x 12. The primary begins at x = 16, and blue lies only on
                                  // even coordinates: pixel (1, 0) of the result must come from
                                  // (18, 0), as its neighbour (17, 0) is red.
                                  return x < 2 * OutputWidth || x % 2 != 0 || y % 2 != 0 ? Red : Blue;
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wayland
