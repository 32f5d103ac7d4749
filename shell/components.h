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

#include "board/board.h"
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
    std::int32_t Height = board::DesignFontHeight;
    std::string Name{board::DefaultFontName};
    SetValue Style;
};

// The image control: shows the board picture unscaled at its top-left corner
// and tells the window which parts changed. The picture is the first board,
// kept where the display keeps pixels, with the tile and the board's
// arrangement saying which of the two each cell shows.
class TImage : public TComponent {
public:
    TImage(TComponent* owner, Platform& platform, const board::Board& board);

    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 105;
    std::int32_t Height = 105;
    TAlign Align = TAlign::alNone;

    void SetStoredProperty(const std::string& name, const StoredValue& value) override;

    // Gives the picture a first board of its own with the size and pixels of `source`.
    void AssignPicture(const DisplayPicture& source);
    std::int32_t PictureWidth() const { return picture_ ? picture_->Width() : 0; }
    std::int32_t PictureHeight() const { return picture_ ? picture_->Height() : 0; }

    // Hands the painted hole tile to the display, once.
    void SetTile(const board::Raster& tile);
    // Draws these lines in black on the first board.
    void DrawLines(std::span<const board::Rect> lines);
    // An area of the picture shows something else now.
    void Changed(const board::Rect& changed);

    // Whether changes are passed on to the window: only once it exists.
    void SetWindowExists(bool exists) { windowExists_ = exists; }
    // Paints these areas of the window: the board from its arrangement, or
    // the window's background while there is no picture.
    void Paint(std::span<const board::Rect> areas);

private:
    Platform& platform_;
    const board::Board& board_;
    std::unique_ptr<DisplayPicture> picture_;
    std::unique_ptr<DisplayPicture> tile_;
    bool windowExists_ = false;
    // Kept from paint to paint: a step allocates nothing.
    std::vector<board::CellCopy> copies_;
    std::vector<board::Rect> beyond_;  // parts of the window the picture does not reach
};

}  // namespace shell
