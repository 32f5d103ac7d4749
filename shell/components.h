// The small component layer the program is built from: objects with a name
// and an owner, handlers attached by name, and the image control that shows
// the board picture.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "board/raster.h"
#include "shell/platform.h"

namespace shell {

class TObject {
public:
    virtual ~TObject() = default;
};

// A handler in the shape of the platform's notify event: a method of some
// object, taking the sender. Two events are equal when they call the same
// method of the same object.
struct TNotifyEvent {
    TObject* Target = nullptr;
    void (*Invoke)(TObject* target, TObject* sender) = nullptr;

    explicit operator bool() const { return Invoke != nullptr; }
    bool operator==(const TNotifyEvent&) const = default;
    void operator()(TObject* sender) const { Invoke(Target, sender); }
};

template <class T, void (T::*Method)(TObject*)>
TNotifyEvent MakeNotifyEvent(T* target) {
    return {target, [](TObject* object, TObject* sender) { (static_cast<T*>(object)->*Method)(sender); }};
}

// A value in a stored form description.
struct Identifier {
    std::string Name;  // an enumeration value, a colour or a handler's name
    bool operator==(const Identifier&) const = default;
};
using SetValue = std::vector<std::string>;
using StoredValue = std::variant<std::int32_t, std::string, Identifier, SetValue>;

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner) : Owner(owner) {}
    std::string Name;
    TComponent* const Owner;

    // Sets one stored property while the description loads. Throws
    // EReadError for a property the component does not have.
    virtual void SetStoredProperty(const std::string& name, const StoredValue& value);
    // A published handler of this component by its name; an empty event when there is none.
    virtual TNotifyEvent MethodAddress(const std::string& name);
};

// The handler `name` published by `owner`, for attaching it while loading;
// throws EReadError when the owner publishes no such handler.
TNotifyEvent FindHandler(TComponent* owner, const std::string& name);

// Reads a stored value of the expected kind, or throws "Invalid property value".
std::int32_t StoredInt(const StoredValue& value);
const std::string& StoredString(const StoredValue& value);
const std::string& StoredIdentifier(const StoredValue& value);
const SetValue& StoredSet(const StoredValue& value);

enum class TAlign { alNone, alClient };

struct TFont {
    std::string Charset = "DEFAULT_CHARSET";
    std::string Color = "clWindowText";
    std::int32_t Height = -11;
    std::string Name = "MS Sans Serif";
    SetValue Style;
};

// The image control: shows its picture unscaled at its top-left corner and
// tells the window which parts changed.
class TImage : public TComponent, private board::ChangeListener {
public:
    TImage(TComponent* owner, Platform& platform);

    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 105;
    std::int32_t Height = 105;
    TAlign Align = TAlign::alNone;

    void SetStoredProperty(const std::string& name, const StoredValue& value) override;

    // Gives the picture an image of its own with the size and pixels of `source`.
    void AssignPicture(const board::Raster& source);
    // The drawing surface of the picture; an empty picture first becomes a
    // white image of the control's size.
    board::Raster& Canvas();

    // Whether changes are passed on to the window: only once it exists.
    void SetWindowExists(bool exists) { windowExists_ = exists; }
    // Copies the picture into these areas of the window.
    void Paint(std::span<const board::Rect> areas);

private:
    void Changed(const board::Rect& changed) override;

    Platform& platform_;
    board::Raster picture_;
    bool windowExists_ = false;
    std::vector<board::Rect> visible_;  // kept from paint to paint: a step allocates nothing
};

}  // namespace shell
