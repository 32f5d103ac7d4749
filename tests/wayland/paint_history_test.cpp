#include "shell/wayland/paint_history.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "board/board_test_support.h"

namespace {

using board::Raster;
using board::Rect;
using board_test::UniquePicture;
using wayland::Paint;
using wayland::PaintHistory;

constexpr std::int32_t Cell = 3;
constexpr std::int32_t Cells = 4;  // a 4 x 4 board of 3 x 3 cells, with a 1-pixel strip
constexpr std::int32_t Size = Cells * Cell + 1;

Rect CellRect(std::int32_t index) {
    const std::int32_t x = index % Cells * Cell;
    const std::int32_t y = index / Cells * Cell;
    return {x, y, x + Cell, y + Cell};
}

// A walk of paints like the program's: the whole window once, then steps of
// two cells each, one from the first board and one from the tile, with a
// fill of the background now and then.
struct Walk {
    std::shared_ptr<const Raster> first = std::make_shared<Raster>(UniquePicture(Size, Size));
    std::shared_ptr<const Raster> tile = std::make_shared<Raster>(Cell, Cell, board::clRed);
    // Lines over the first board that each copy carries along: along the top
    // and left edge of every cell, and one that ends inside a cell.
    std::shared_ptr<const std::vector<wayland::Fill>> lines =
        std::make_shared<std::vector<wayland::Fill>>(std::vector<wayland::Fill>{{{0, 0, Size, 1}, board::clBlack},
                                                                                {{0, 0, 1, Size}, board::clBlack},
                                                                                {{3, 0, 4, Size}, board::clBlack},
                                                                                {{0, 6, Size, 7}, board::clBlack},
                                                                                {{1, 10, 5, 11}, board::clNavy}});
    std::vector<Paint> paints;

    explicit Walk(int steps) {
        paints.push_back(Paint::Copy({0, 0, Size, Size}, first, 0, 0, lines));
        std::uint32_t state = 7;
        for (int i = 0; i < steps; ++i) {
            state = state * 134775813u + 1;
            const Rect moved = CellRect(std::int32_t(state >> 28));
            const Rect from = CellRect(std::int32_t((state >> 24) & 15));
            paints.push_back(Paint::Copy(moved, first, from.Left, from.Top, lines));
            paints.push_back(Paint::Copy(from, tile, 0, 0));
            if (i % 7 == 3) paints.push_back(Paint::Filled({Size - 1, 0, Size, Size}, 0xF0F0F0));
        }
    }
};

// The reference: every paint drawn straight on one raster, in order, each
// copy from its source with the fills drawn on it.
Raster PaintedDirectly(const std::vector<Paint>& paints, std::size_t count) {
    Raster r(Size, Size, board::clBlack);
    for (std::size_t i = 0; i < count; ++i) {
        const Paint& p = paints[i];
        if (!p.Source) {
            r.FillRect(p.Target, p.Color);
            continue;
        }
        Raster source(p.Source->Width(), p.Source->Height());
        source.AssignPixels(*p.Source);
        if (p.Overlay)
            for (const wayland::Fill& f : *p.Overlay) source.FillRect(f.Area, f.Color);
        r.CopyRect(p.Target, source,
                   {p.SourceX, p.SourceY, p.SourceX + p.Target.Width(), p.SourceY + p.Target.Height()});
    }
    return r;
}

std::vector<board::Pixel> Pixels(const Raster& r) { return board_test::Block(r, r.Bounds()); }

TEST(PaintHistory, BuffersLastShownAtAnyMomentCatchUpWithTheWindow) {
    const Walk walk(200);
    PaintHistory history;
    // Buffers that were brought up to date after 0 (a new buffer), 1, 60 and
    // 401 paints, then left alone while the walk went on.
    struct Lagging {
        std::size_t paintsSeen;
        PaintHistory::Mark mark = 0;
        Raster pixels{Size, Size, board::clBlack};
    };
    std::vector<Lagging> buffers(4);
    buffers[0].paintsSeen = 0;
    buffers[1].paintsSeen = 1;
    buffers[2].paintsSeen = 60;
    buffers[3].paintsSeen = 401;
    for (std::size_t i = 0; i < walk.paints.size(); ++i) {
        for (Lagging& b : buffers)
            if (b.paintsSeen == i && i > 0) {
                history.ReplaySince(b.mark, b.pixels);
                b.mark = history.Last();
            }
        history.Add(walk.paints[i]);
    }
    const Raster window = PaintedDirectly(walk.paints, walk.paints.size());
    for (Lagging& b : buffers) {
        SCOPED_TRACE(b.paintsSeen);
        ASSERT_EQ(Pixels(PaintedDirectly(walk.paints, b.paintsSeen)), Pixels(b.pixels))
            << "the buffer was not what the window showed when it was last brought up to date";
        history.ReplaySince(b.mark, b.pixels);
        EXPECT_EQ(Pixels(window), Pixels(b.pixels));
    }
}

TEST(PaintHistory, StaysAboutOnePaintPerCellHoweverLongTheWalk) {
    const Walk walk(20000);
    PaintHistory history;
    for (const Paint& p : walk.paints) history.Add(p);
    // The 16 cells, the strip's fill and the first full paint, which the
    // cells cover but the strips keep alive.
    EXPECT_LE(history.Size(), std::size_t(Cells * Cells + 2));
}

TEST(PaintHistory, AnEmptyPaintIsNotRecorded) {
    PaintHistory history;
    history.Add(Paint::Filled({2, 2, 2, 5}, 0));
    EXPECT_EQ(history.Last(), 0u);
    EXPECT_EQ(history.Size(), 0u);
}

}  // namespace
