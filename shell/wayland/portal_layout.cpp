#include "shell/wayland/portal_layout.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace wayland {

namespace {

struct Extent {
    std::int64_t Width = 0, Height = 0;
};

std::int64_t CeilDiv(std::int64_t value, std::int64_t divisor) { return (value + divisor - 1) / divisor; }

// The cut under one reading of the positions, given each output's extent in them.
std::optional<PictureCut> CutIn(std::span<const OutputPlace> outputs, std::span<const Extent> extents,
                                std::size_t primary, std::int64_t pictureWidth, std::int64_t pictureHeight,
                                std::int64_t largestScale) {
    std::int64_t left = std::numeric_limits<std::int64_t>::max(), top = left;
    std::int64_t right = std::numeric_limits<std::int64_t>::min(), bottom = right;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        left = std::min<std::int64_t>(left, outputs[i].X);
        top = std::min<std::int64_t>(top, outputs[i].Y);
        right = std::max(right, outputs[i].X + extents[i].Width);
        bottom = std::max(bottom, outputs[i].Y + extents[i].Height);
    }
    const std::int64_t boxWidth = right - left, boxHeight = bottom - top;
    if (boxWidth <= 0 || boxHeight <= 0) return std::nullopt;
    if (pictureWidth % boxWidth != 0 || pictureHeight % boxHeight != 0) return std::nullopt;
    const std::int64_t factor = pictureWidth / boxWidth;
    if (factor < 1 || pictureHeight / boxHeight != factor) return std::nullopt;
    // No portal draws at a scale no output has: a small file claiming so
    // would only keep the program decoding.
    if (factor > largestScale) return std::nullopt;
    // The primary's size in the picture must be a whole number of its pixels.
    const OutputPlace& p = outputs[primary];
    const std::int64_t drawnWidth = extents[primary].Width * factor, drawnHeight = extents[primary].Height * factor;
    if (drawnWidth % p.Width != 0 || drawnHeight % p.Height != 0) return std::nullopt;
    const std::int64_t step = drawnWidth / p.Width;
    if (step < 1 || drawnHeight / p.Height != step) return std::nullopt;
    return PictureCut{std::int32_t((p.X - left) * factor), std::int32_t((p.Y - top) * factor), std::int32_t(step)};
}

}  // namespace

std::optional<PictureCut> PrimaryInPicture(std::span<const OutputPlace> outputs, std::size_t primary,
                                           std::int32_t pictureWidth, std::int32_t pictureHeight) {
    if (primary >= outputs.size() || pictureWidth <= 0 || pictureHeight <= 0) return std::nullopt;
    for (const OutputPlace& o : outputs)
        if (o.Width <= 0 || o.Height <= 0) return std::nullopt;
    std::vector<Extent> physical, logical;
    std::int64_t largestScale = 1;
    for (const OutputPlace& o : outputs) {
        largestScale = std::max<std::int64_t>(largestScale, o.Scale);
        physical.push_back({o.Width, o.Height});
        const std::int64_t scale = std::max(1, o.Scale);
        if (o.LogicalWidth > 0 && o.LogicalHeight > 0) logical.push_back({o.LogicalWidth, o.LogicalHeight});
        else logical.push_back({CeilDiv(o.Width, scale), CeilDiv(o.Height, scale)});
    }
    // Where every scale is the same both readings may fit; they then agree
    // wherever the positions are those of a layout without overlaps.
    if (auto cut = CutIn(outputs, physical, primary, pictureWidth, pictureHeight, largestScale)) return cut;
    return CutIn(outputs, logical, primary, pictureWidth, pictureHeight, largestScale);
}

}  // namespace wayland
