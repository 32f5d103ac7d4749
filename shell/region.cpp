/*
 * Keeps the list free of empty rectangles and of ones lying inside another.
 */
#include "shell/region.h"

#include <algorithm>

namespace shell {

void Region::Add(const board::Rect& area) {
    if (area.IsEmpty()) return;
    for (const auto& r : rects_)
        if (board::Contains(r, area)) return;
    std::erase_if(rects_, [&](const board::Rect& r) { return board::Contains(area, r); });
    if (rects_.size() < MaxRects) {
        rects_.push_back(area);
        return;
    }
    // With 16 apart already, a 17th leaves one rectangle bounding them all.
    board::Rect all = area;
    for (const auto& r : rects_) all = board::Bounds(all, r);
    rects_.assign(1, all);
}

}  // namespace shell
