// The cost of one step of the walk as the program takes it on screen-sized
// boards, against a plain memcpy of the same bytes. The step is
// board::MoveHole on the arrangement, board::CopiesFor for the two cells it
// changed, and those copies made into a window-sized picture from the first
// board and the tile, as the Wayland backend replays them into its buffer
// (on X11 and Windows the display server makes the same two copies). The
// memcpy moves two cells row by row, from the first board and the tile, at
// the cells the walk visits.
// Besides Google Benchmark's own table (on stderr) it prints one line per
// size on stdout: "move_hole 3840x2160: 1.12 x memcpy", the ratio of the medians.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "board/arrangement.h"
#include "board/hole_tile.h"
#include "board/random.h"

namespace {

struct ScreenSize {
    std::int32_t Width;
    std::int32_t Height;
    std::string Name() const { return std::to_string(Width) + "x" + std::to_string(Height); }
};

constexpr ScreenSize ScreenSizes[] = {{1920, 1080}, {3840, 2160}, {7680, 4320}};
constexpr int Repetitions = 7;
constexpr board::UtcTimeOfDay Seed{12, 34, 56, 789};

// The tile's looks do not matter for the speed of a step.
class BlankFont final : public board::TextRenderer {
public:
    board::TextMask Render(std::string_view, const board::FontSpec&) override {
        board::TextMask mask;
        mask.Width = 40;
        mask.Height = 13;
        mask.Ink = std::make_unique<std::uint8_t[]>(std::size_t(mask.Width * mask.Height));
        return mask;
    }
};

board::Board MakeBoard(const ScreenSize& size) {
    board::Board b;
    board::ComputeTileSize(b, size.Width, size.Height);
    BlankFont font;
    board::PaintHoleBitmap(b, board::Raster(b.TileWidth, b.TileHeight), font, 96);
    board::PlaceFirstHole(b, Seed);
    return b;
}

void BM_MoveHole(benchmark::State& state, ScreenSize size) {
    board::Board b = MakeBoard(size);
    board::ArrangeFirstBoard(b);
    const board::Raster firstBoard(size.Width, size.Height, 0x336699);
    board::Raster window(size.Width, size.Height);
    std::vector<board::CellCopy> copies;
    for (auto _ : state) {
        const board::StepCells step = board::MoveHole(b);
        copies.clear();
        board::CopiesFor(b, size.Width, size.Height, step.Old, copies);
        board::CopiesFor(b, size.Width, size.Height, step.New, copies);
        for (const board::CellCopy& copy : copies) {
            const board::Raster& source = copy.FromTile ? b.HoleBitmap : firstBoard;
            window.CopyRect(
                copy.Target, source,
                {copy.SourceX, copy.SourceY, copy.SourceX + copy.Target.Width(), copy.SourceY + copy.Target.Height()});
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * std::int64_t(b.TileWidth) * b.TileHeight *
                            std::int64_t(sizeof(board::Pixel)));
}

void CopyCell(board::Raster& dest, const board::Rect& to, const board::Raster& source, const board::Rect& from) {
    const std::size_t bytes = std::size_t(from.Width()) * sizeof(board::Pixel);
    for (std::int32_t y = 0; y < from.Height(); ++y)
        std::memcpy(dest.Row(to.Top + y) + to.Left, source.Row(from.Top + y) + from.Left, bytes);
}

// The same bytes moved the same way by plain memcpy: a piece of the first
// board into the hole's old cell of the window, then the tile into the next
// cell, at the cells the walk visits.
void BM_Memcpy(benchmark::State& state, ScreenSize size) {
    board::Board b = MakeBoard(size);
    const board::Raster firstBoard(size.Width, size.Height, 0x336699);
    board::Raster window(size.Width, size.Height);
    const board::Raster& tile = b.HoleBitmap;
    for (auto _ : state) {
        const board::Rect oldCell = board::HoleRect(b);
        board::StepHole(b, board::RandomBelow(b, 4));
        const board::Rect newCell = board::HoleRect(b);
        CopyCell(window, oldCell, firstBoard, newCell);
        CopyCell(window, newCell, tile, tile.Bounds());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 2 * std::int64_t(b.TileWidth) * b.TileHeight *
                            std::int64_t(sizeof(board::Pixel)));
}

// Google Benchmark's table, plus the median time of every benchmark by name.
class MedianReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    for (const ScreenSize& size : ScreenSizes) {
        benchmark::RegisterBenchmark(("move_hole/" + size.Name()).c_str(), BM_MoveHole, size)
            ->Repetitions(Repetitions)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("memcpy/" + size.Name()).c_str(), BM_Memcpy, size)
            ->Repetitions(Repetitions)
            ->ReportAggregatesOnly(true);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    MedianReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const ScreenSize& size : ScreenSizes) {
        const auto moveHole = reporter.medians.find("move_hole/" + size.Name());
        const auto memcpy = reporter.medians.find("memcpy/" + size.Name());
        if (moveHole == reporter.medians.end() || memcpy == reporter.medians.end() || memcpy->second <= 0) continue;
        std::printf("move_hole %s: %.2f x memcpy\n", size.Name().c_str(), moveHole->second / memcpy->second);
    }
    return 0;
}
