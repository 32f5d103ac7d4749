/*
 * Reads stored property values into fields and shows the board picture in the window. A value of
 * the wrong kind or an unknown property throws EReadError, which stops the loading. The image
 * control keeps a display copy of the first board and one tile; changes only mark areas of the
 * window, and the pixels are put there later by Paint, which takes from the board's arrangement
 * what each area shows.
 */
#include "shell/components.h"

#include <algorithm>

#include "shell/errors.h"

namespace shell {

namespace {
[[noreturn]] void InvalidValue() { throw EReadError("Invalid property value"); }
}  // namespace

std::int32_t StoredInt(const StoredValue& value) {
    if (auto* v = std::get_if<std::int32_t>(&value)) return *v;
    InvalidValue();
}
// The reference points into `value`, so it must not outlive it.
const std::string& StoredString(const StoredValue& value) {
    if (auto* v = std::get_if<std::string>(&value)) return *v;
    InvalidValue();
}
const std::string& StoredIdentifier(const StoredValue& value) {
    if (auto* v = std::get_if<Identifier>(&value)) return v->Name;
    InvalidValue();
}
const SetValue& StoredSet(const StoredValue& value) {
    if (auto* v = std::get_if<SetValue>(&value)) return *v;
    InvalidValue();
}

void TComponent::SetStoredProperty(const std::string& name, const StoredValue&) {
    throw EReadError("Property " + name + " does not exist");
}

TNotifyEvent TComponent::MethodAddress(const std::string&) { return {}; }

// A missing owner and an unknown name end the same way, so a caller never gets an empty event.
TNotifyEvent FindHandler(TComponent* owner, const std::string& name) {
    TNotifyEvent handler = owner != nullptr ? owner->MethodAddress(name) : TNotifyEvent{};
    if (!handler) InvalidValue();
    return handler;
}

TImage::TImage(TComponent* owner, Platform& platform, const board::Board& board)
    : TComponent(owner), platform_(platform), board_(board) {}

void TImage::SetStoredProperty(const std::string& name, const StoredValue& value) {
    if (name == "Left") Left = StoredInt(value);
    else if (name == "Top") Top = StoredInt(value);
    else if (name == "Width") Width = StoredInt(value);
    else if (name == "Height") Height = StoredInt(value);
    else TComponent::SetStoredProperty(name, value);
}

void TImage::AssignPicture(const DisplayPicture& source) {
    picture_ = platform_.CopyPicture(source);
    Changed(picture_->Bounds());
}

void TImage::SetTile(const board::Raster& tile) {
    // A later call keeps the first tile, even when given another raster.
    if (tile_ == nullptr) tile_ = platform_.UploadPicture(tile);
}

void TImage::DrawLines(std::span<const board::Rect> lines) {
    if (picture_ == nullptr) return;
    platform_.FillRects(*picture_, lines, board::clBlack);
    for (const board::Rect& line : lines) Changed(line);
}

void TImage::Changed(const board::Rect& changed) {
    // Changes made before the window exists can be dropped, because CreateWindow invalidates the
    // whole window once it is there.
    if (windowExists_ && !changed.IsEmpty()) platform_.Invalidate(changed);
}

void TImage::Paint(std::span<const board::Rect> areas) {
    if (areas.empty()) return;
    if (picture_ == nullptr) {
        // A form paints its background where no control paints anything, so
        // the window never shows stale pixels of the screen as its own.
        platform_.PaintWindowBackground(areas);
        return;
    }
    // The picture lies at the window's top-left: the control fills the
    // client area before the capture fills the picture.
    const board::Rect picture = picture_->Bounds();
    copies_.clear();
    beyond_.clear();
    for (const board::Rect& area : areas) {
        board::CopiesFor(board_, picture.Width(), picture.Height(), area, copies_);
        // Splits what lies outside the picture into two parts that do not overlap: `right` takes
        // the area's full height, `below` stops at the picture's right edge. With an 800 by 600
        // picture and the area {700, 500, 900, 700}, right is {800, 500, 900, 700} and below {700,
        // 600, 800, 700}. An area inside the picture makes both empty.
        const board::Rect right{std::max(area.Left, picture.Right), area.Top, area.Right, area.Bottom};
        const board::Rect below{area.Left, std::max(area.Top, picture.Bottom), std::min(area.Right, picture.Right),
                                area.Bottom};
        for (const board::Rect& r : {right, below})
            if (!r.IsEmpty()) beyond_.push_back(r);
    }
    // Until the tile is handed over no cell shows it, and the first board
    // stands in for it.
    if (!copies_.empty()) platform_.PresentBoard(*picture_, tile_ != nullptr ? *tile_ : *picture_, copies_);
    if (!beyond_.empty()) platform_.PaintWindowBackground(beyond_);
}

}  // namespace shell
