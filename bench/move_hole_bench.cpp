// The cost of one step of the walk on screen-sized pictures, with a change
// listener attached as the display attaches one, against a plain memcpy of
// the same bytes: two cells, row by row, at the same places.
// Besides Google Benchmark's own table (on stderr) it prints one line per
// size on stdout: "move_hole 3840x2160: 1.12 x memcpy", the ratio of the medians.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "board/board_painting.h"
#include "board/hole_tile.h"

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

// Unites the changed rectangles until the next paint, as the display does.
class CoalescingListener final : public board::ChangeListener {
public:
    void Changed(const board::Rect& changed) override {
        pending_ = board::Bounds(pending_, changed);
        ++reports_;
    }
    void Paint() { pending_ = {}; }
    long Reports() const { return reports_; }

private:
    board::Rect pending_;
    long reports_ = 0;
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
    // The listener outlives the picture that keeps its address.
    CoalescingListener listener;
    board::Raster picture(size.Width, size.Height, 0x336699);
    picture.SetChangeListener(&listener);
    board::PaintInitialBoard(b, picture);
    for (auto _ : state) {
        board::MoveHole(b, picture);
        listener.Paint();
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

// The same bytes moved the same way as a step moves them, by plain memcpy:
// the piece from the hole's next cell into its old cell of the picture, then
// the tile into the next cell, at the cells the walk visits.
void BM_Memcpy(benchmark::State& state, ScreenSize size) {
    board::Board b = MakeBoard(size);
    board::Raster picture(size.Width, size.Height, 0x336699);
    const board::Raster& tile = b.HoleBitmap;
    for (auto _ : state) {
        const board::Rect oldCell = board::HoleRect(b);
        board::StepHole(b, board::RandomBelow(b, 4));
        const board::Rect newCell = board::HoleRect(b);
        CopyCell(picture, oldCell, picture, newCell);
        CopyCell(picture, newCell, tile, tile.Bounds());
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
