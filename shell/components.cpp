#include "shell/components.h"

#include "shell/errors.h"

namespace shell {

namespace {
[[noreturn]] void InvalidValue() { throw EReadError("Invalid property value"); }
}  // namespace

std::int32_t StoredInt(const StoredValue& value) {
    if (auto* v = std::get_if<std::int32_t>(&value)) return *v;
    InvalidValue();
}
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

TNotifyEvent FindHandler(TComponent* owner, const std::string& name) {
    TNotifyEvent handler = owner != nullptr ? owner->MethodAddress(name) : TNotifyEvent{};
    if (!handler) InvalidValue();
    return handler;
}

TImage::TImage(TComponent* owner, Platform& platform) : TComponent(owner), platform_(platform) {}

void TImage::SetStoredProperty(const std::string& name, const StoredValue& value) {
    if (name == "Left") Left = StoredInt(value);
    else if (name == "Top") Top = StoredInt(value);
    else if (name == "Width") Width = StoredInt(value);
    else if (name == "Height") Height = StoredInt(value);
    else TComponent::SetStoredProperty(name, value);
}

void TImage::AssignPicture(const board::Raster& source) {
    picture_ = platform_.CopyImage(source);
    picture_.SetChangeListener(this);
    Changed(picture_.Bounds());
}

board::Raster& TImage::Canvas() {
    if (picture_.IsEmpty()) {
        picture_ = platform_.CreateImage(Width, Height);
        picture_.SetChangeListener(this);
    }
    return picture_;
}

void TImage::Changed(const board::Rect& changed) {
    if (windowExists_) platform_.Invalidate(changed);
}

void TImage::Paint(std::span<const board::Rect> areas) {
    if (picture_.IsEmpty() || areas.empty()) return;
    // The picture lies at the window's top-left whenever it holds anything:
    // the control fills the client area before the capture fills the picture.
    visible_.clear();
    for (const auto& area : areas) {
        const board::Rect r = board::Intersect(area, picture_.Bounds());
        if (!r.IsEmpty()) visible_.push_back(r);
    }
    if (!visible_.empty()) platform_.Present(picture_, visible_);
}

}  // namespace shell
