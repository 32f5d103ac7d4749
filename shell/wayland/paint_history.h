// What was painted into the window since the start, kept short enough to
// bring any of the window's buffers up to date by replaying it. Every paint
// copies from a picture that never changes (the first board, the tile) or
// fills with one colour, so a later paint that covers an earlier one makes
// the earlier one useless to replay: it is dropped. What is left is at most
// about one paint per cell and strip, however long the walk goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "board/raster.h"

namespace wayland {

// A rectangle of one colour laid over a picture.
struct Fill {
    board::Rect Area;
    board::Pixel Color = 0;
};

struct Paint {
    board::Rect Target;
    // The picture copied from, at (SourceX, SourceY); none: a fill in `Color`.
    std::shared_ptr<const board::Raster> Source;
    std::int32_t SourceX = 0;
    std::int32_t SourceY = 0;
    board::Pixel Color = 0;
    // Fills over the source picture, in its coordinates, that the copy carries along.
    std::shared_ptr<const std::vector<Fill>> Overlay;

    static Paint Copy(const board::Rect& target, std::shared_ptr<const board::Raster> source, std::int32_t x,
                      std::int32_t y, std::shared_ptr<const std::vector<Fill>> overlay = nullptr) {
        return {target, std::move(source), x, y, 0, std::move(overlay)};
    }
    static Paint Filled(const board::Rect& target, board::Pixel color) {
        return {target, nullptr, 0, 0, color, nullptr};
    }
};

class PaintHistory {
public:
    using Mark = std::uint64_t;  // 0: nothing painted yet

    // Records a paint; returns the mark of the history with it.
    Mark Add(Paint paint);
    Mark Last() const { return last_; }

    // Paints into `target` everything recorded after `since`, in order: a
    // buffer last brought up to date at `since` shows the window as of Last().
    void ReplaySince(Mark since, board::Raster& target) const;

    std::size_t Size() const { return paints_.size(); }

private:
    struct Entry {
        Mark At;
        Paint What;
    };
    std::vector<Entry> paints_;
    Mark last_ = 0;
};

}  // namespace wayland
