/*
 * Stands in for the display system in tests: requests that make or move something append a line to
 * Log, and drawing lands in rasters that tests read back. Pictures pass in and out as
 * DisplayPicture and are cast back to FakePicture, so a picture of another class throws
 * std::bad_cast. Invalidate and Expose gather areas in pending_, which PaintPending hands to the
 * attached program. RunEventLoop needs Attach first if the program is to hear of events; it
 * paints, runs the test's Script, which drives timers, closes and minimizing, and then detaches
 * the program.
 */
#include "fake_platform.h"

#include <stdexcept>

#include "shell/errors.h"

namespace fake {

// The ink sits in row 6, one column into each cell: the third character of a bold text inks column
// 2 * 6 + 1 = 13. Empty text gives a mask of width 0.
board::TextMask FakeTextRenderer::Render(std::string_view text, const board::FontSpec& font) {
    Requests.push_back(font);
    const std::int32_t advance = font.Weight >= 700 ? 6 : 5;
    board::TextMask mask;
    mask.Width = advance * std::int32_t(text.size());
    mask.Height = 13;
    mask.Ink = std::make_unique<std::uint8_t[]>(std::size_t(mask.Width * mask.Height));
    for (std::int32_t i = 0; i < std::int32_t(text.size()); ++i)
        mask.Ink[std::size_t(6 * mask.Width + i * advance + 1)] = 1;
    return mask;
}

// Below 1024 rows x and y share no bits, so pixel (1, 2) becomes 0x100000 + 0x402 = 0x100402. The
// remainder keeps colours under 0xF00000 and would repeat them only from x = 14336 on.
board::Raster PatternDesktop(std::int32_t width, std::int32_t height) {
    board::Raster desktop(width, height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            desktop.Row(y)[x] = 0x100000u + (std::uint32_t(x) << 10 | std::uint32_t(y)) % 0xE00000u;
    return desktop;
}

// Screen is declared before Desktop, so its size is already set here. A test that changes Screen
// later keeps this Desktop.
FakePlatform::FakePlatform() : Desktop(PatternDesktop(Screen.Width, Screen.Height)) {}

int FakePlatform::Count(const std::string& logPrefix) const {
    int n = 0;
    // rfind from position 0 matches only at the line's start, so "capture" also counts "capture
    // with-window".
    for (const auto& line : Log) n += line.rfind(logPrefix, 0) == 0;
    return n;
}

// Logged before the throw, so a failed attempt shows in Log too. Only the one numbered attempt
// fails; later ones succeed again.
void FakePlatform::MakeImage(const std::string& what, std::int32_t width, std::int32_t height) {
    ++imagesMade_;
    Log.push_back(what + " " + std::to_string(width) + "x" + std::to_string(height));
    if (imagesMade_ == FailImageNumber) throw shell::EOutOfResources(shell::SOutOfResources);
}

board::Raster FakePlatform::CreateImage(std::int32_t width, std::int32_t height) {
    MakeImage("create-image", width, height);
    return board::Raster(width, height);
}

std::unique_ptr<shell::DisplayPicture> FakePlatform::CreatePicture(std::int32_t width, std::int32_t height) {
    MakeImage("create-picture", width, height);
    return std::make_unique<FakePicture>(board::Raster(width, height));
}

void FakePlatform::CaptureScreen(shell::DisplayPicture& picture) {
    Log.push_back(std::string("capture") + (WindowExists ? " with-window" : ""));
    auto& image = dynamic_cast<FakePicture&>(picture);
    // Set even when the capture is to fail, which leaves the picture's pixels untouched and throws
    // nothing. The pointer doesn't own the picture.
    CapturedInto = &image;
    if (FailCapture) return;
    const board::Rect r = board::Intersect(image.Pixels.Bounds(), Desktop.Bounds());
    image.Pixels.CopyRect(r, Desktop, r);
}

std::unique_ptr<shell::DisplayPicture> FakePlatform::CopyPicture(const shell::DisplayPicture& source) {
    MakeImage("copy-picture", source.Width(), source.Height());
    const auto& from = dynamic_cast<const FakePicture&>(source);
    board::Raster copy(from.Width(), from.Height());
    copy.AssignPixels(from.Pixels);
    return std::make_unique<FakePicture>(std::move(copy));
}

void FakePlatform::FillRects(shell::DisplayPicture& picture, std::span<const board::Rect> rects, board::Pixel color) {
    Log.push_back("fill-rects " + std::to_string(rects.size()));
    auto& image = dynamic_cast<FakePicture&>(picture);
    for (const board::Rect& r : rects) image.Pixels.FillRect(r, color);
}

std::unique_ptr<shell::DisplayPicture> FakePlatform::UploadPicture(const board::Raster& image) {
    MakeImage("upload-picture", image.Width(), image.Height());
    board::Raster copy(image.Width(), image.Height());
    copy.AssignPixels(image);
    return std::make_unique<FakePicture>(std::move(copy));
}

void FakePlatform::CreateMainWindow(const shell::WindowSpec& window) {
    const auto& b = window.Bounds;
    Log.push_back("create-window " + std::to_string(b.Left) + "," + std::to_string(b.Top) + " " +
                  std::to_string(b.Width()) + "x" + std::to_string(b.Height()) +
                  (window.Borderless ? " borderless" : " bordered") + " \"" + window.Title + "\"");
    if (WindowExists) throw std::logic_error("the main window was created twice");
    // Thrown before any window state changes, so WindowExists stays false after a failure.
    if (FailWindow) throw shell::EOutOfResources("Error creating window");
    WindowExists = true;
    WindowPixels = board::Raster(b.Width(), b.Height(), Unpainted);
}

void FakePlatform::ShowMainWindow() {
    Log.push_back("show-window");
    WindowShown = true;
}

void FakePlatform::DestroyMainWindow() {
    Log.push_back("destroy-window");
    WindowExists = false;
    WindowShown = false;
}

void FakePlatform::Invalidate(const board::Rect& area) {
    if (!WindowExists) throw std::logic_error("invalidate without a window");
    pending_.Add(area);
}

void FakePlatform::PresentBoard(const shell::DisplayPicture& firstBoard, const shell::DisplayPicture& tile,
                                std::span<const board::CellCopy> copies) {
    Presents.emplace_back(copies.begin(), copies.end());
    const auto& board = dynamic_cast<const FakePicture&>(firstBoard).Pixels;
    const auto& hole = dynamic_cast<const FakePicture&>(tile).Pixels;
    for (const board::CellCopy& copy : copies) {
        // The source takes the target's size: SourceX 32 with a target 16 wide reads columns 32 to
        // 47.
        const board::Rect source{copy.SourceX, copy.SourceY, copy.SourceX + copy.Target.Width(),
                                 copy.SourceY + copy.Target.Height()};
        WindowPixels.CopyRect(copy.Target, copy.FromTile ? hole : board, source);
    }
}

void FakePlatform::PaintWindowBackground(std::span<const board::Rect> areas) {
    for (const board::Rect& area : areas) WindowPixels.FillRect(area, FormFace);
}

shell::TimerId FakePlatform::StartTimer(std::uint32_t intervalMs) {
    Log.push_back("timer-start " + std::to_string(intervalMs));
    // Ids start at 1, so 0 can only mean a refusal. The attempt is logged all the same and uses up
    // no id.
    if (RefusedIntervals.contains(intervalMs)) return 0;
    const shell::TimerId id = nextTimer_++;
    RunningTimers[id] = intervalMs;
    return id;
}

void FakePlatform::StopTimer(shell::TimerId timer) {
    // at() throws std::out_of_range for a timer that isn't running, so stopping one twice fails
    // the test.
    Log.push_back("timer-stop " + std::to_string(RunningTimers.at(timer)));
    RunningTimers.erase(timer);
}

void FakePlatform::Tick(int count) {
    for (int i = 0; i < count && events_ != nullptr; ++i) {
        // A copy, because OnTimer may start or stop timers. One stopped during this round still
        // gets its tick, and a new one waits for the next round.
        const auto timers = RunningTimers;
        for (const auto& [id, interval] : timers) events_->OnTimer(id);
        PaintPending();
    }
}

void FakePlatform::PaintPending() {
    if (events_ == nullptr || pending_.IsEmpty() || !WindowShown) return;
    // Copied and cleared before OnPaint, so areas invalidated while painting are kept for the next
    // paint instead of being wiped.
    const std::vector<board::Rect> areas(pending_.Rects().begin(), pending_.Rects().end());
    pending_.Clear();
    events_->OnPaint(areas);
}

void FakePlatform::Expose(const board::Rect& area) {
    pending_.Add(area);
    PaintPending();
}

void FakePlatform::RequestClose() {
    if (events_ != nullptr) events_->OnCloseRequest();
}

// Marks made while minimized stay pending; restoring doesn't paint by itself, the next
// PaintPending does.
void FakePlatform::Minimize(bool minimized) {
    WindowShown = !minimized;
    if (events_ != nullptr) events_->OnMinimized(minimized);
}

void FakePlatform::RunEventLoop() {
    Log.push_back("run-loop");
    PaintPending();
    if (Script) Script(*this);
    if (!quitPosted_) throw std::logic_error("the script ended without the program quitting: the loop would hang");
    events_ = nullptr;
}

void FakePlatform::PostQuit() {
    Log.push_back("post-quit");
    quitPosted_ = true;
}

// Recorded first, then the callback runs before this returns, so a test can tick or close while
// the caller is still held by the box.
void FakePlatform::ShowErrorBox(const std::string& title, const std::string& message) {
    Log.push_back("error-box " + message);
    ErrorBoxes.push_back(title + "|" + message);
    if (WhileErrorBoxOpen) WhileErrorBoxOpen(*this);
}

}  // namespace fake
