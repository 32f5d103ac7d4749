// Areas of a window waiting to be repainted: a short list of rectangles.
// A step of the walk changes two cells that may lie far apart, so the marks
// are kept apart instead of being merged into one rectangle around both.
#pragma once

#include <span>
#include <vector>

#include "board/raster.h"

namespace shell {

class Region {
public:
    // Adds an area; one already covered adds nothing, one that covers others
    // replaces them. Beyond a handful of areas everything merges into one.
    void Add(const board::Rect& area);
    void Clear() { rects_.clear(); }
    bool IsEmpty() const { return rects_.empty(); }
    std::span<const board::Rect> Rects() const { return rects_; }

private:
    static constexpr std::size_t MaxRects = 16;
    std::vector<board::Rect> rects_;
};

}  // namespace shell
