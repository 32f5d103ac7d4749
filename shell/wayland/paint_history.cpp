/*
 * Records paints under growing marks and replays the ones a buffer lacks. Add drops covered
 * entries without reordering the rest, so ReplaySince can still search by mark where marks are
 * missing.
 */
#include "shell/wayland/paint_history.h"

#include <algorithm>

namespace wayland {

PaintHistory::Mark PaintHistory::Add(Paint paint) {
    // No entry and no new mark: a buffer already at last_ stays up to date.
    if (paint.Target.IsEmpty()) return last_;
    std::erase_if(paints_, [&](const Entry& e) { return board::Contains(paint.Target, e.What.Target); });
    paints_.push_back({++last_, std::move(paint)});
    return last_;
}

void PaintHistory::ReplaySince(Mark since, board::Raster& target) const {
    // Marks grow along the list: the entries after `since` are a tail of it.
    const auto first =
        std::partition_point(paints_.begin(), paints_.end(), [since](const Entry& e) { return e.At <= since; });
    for (auto it = first; it != paints_.end(); ++it) {
        const Paint& p = it->What;
        if (!p.Source) {
            target.FillRect(p.Target, p.Color);
            continue;
        }
        const board::Rect from{p.SourceX, p.SourceY, p.SourceX + p.Target.Width(), p.SourceY + p.Target.Height()};
        target.CopyRect(p.Target, *p.Source, from);
        if (!p.Overlay) continue;
        const std::int32_t dx = p.Target.Left - p.SourceX;
        const std::int32_t dy = p.Target.Top - p.SourceY;
        for (const Fill& fill : *p.Overlay) {
            // Clipped to the copied part, so no fill spills outside Target. With Target.Left 100
            // and SourceX 20, dx is 80 and a fill from 30 to 40 lands at 110 to 120.
            const board::Rect r = board::Intersect(fill.Area, from);
            if (!r.IsEmpty()) target.FillRect({r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy}, fill.Color);
        }
    }
}

}  // namespace wayland
