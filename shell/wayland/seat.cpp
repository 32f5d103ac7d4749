/*
 * Turns keyboard and pointer events from the compositor into calls on the error boxes. Update
 * creates or drops the two input proxies whenever the seat's capabilities change, and the static
 * handlers get their Seat back through the data pointer given with each listener. Enter and leave
 * events record which surface has the focus, and key and button events are then routed by that
 * record. The focus surfaces are only compared with other pointers here, never dereferenced.
 */
#include "shell/wayland/seat.h"

#include <unistd.h>

#include "shell/wayland/error_box.h"

namespace wayland {

namespace {

constexpr std::uint32_t LeftButtonCode = 0x110;  // BTN_LEFT

}  // namespace

// Modifiers and repeat settings get empty handlers because libwayland aborts when an event arrives
// whose handler is null. No repeats are generated here, so a held key counts as one press.
const wl_keyboard_listener Seat::KeyboardListener = {
    .keymap = &Seat::OnKeymap,
    .enter = &Seat::OnKeyboardEnter,
    .leave = &Seat::OnKeyboardLeave,
    .key = &Seat::OnKey,
    .modifiers = [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

const wl_pointer_listener Seat::PointerListener = {
    .enter = &Seat::OnPointerEnter,
    .leave = &Seat::OnPointerLeave,
    .motion = &Seat::OnMotion,
    .button = &Seat::OnButton,
    .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
#ifdef WL_POINTER_AXIS_RELATIVE_DIRECTION_SINCE_VERSION
    // Later versions only, and only in the headers of libwayland 1.22 on.
    .axis_relative_direction = nullptr,
#endif
#ifdef WL_POINTER_WARP_SINCE_VERSION
    // Later versions only, and only in the headers of libwayland 1.26 on.
    .warp = nullptr,
#endif
};

Seat::Seat(Connection& connection, const linux_desktop::OpenBoxes& boxes, std::function<wl_surface*()> mainSurface)
    : connection_(connection), boxes_(boxes), mainSurface_(std::move(mainSurface)) {
    // The callback captures this object and takes the connection's single SeatChanged slot, so one
    // connection serves one Seat at a time.
    connection_.SeatChanged = [this] { Update(); };
    // The seat may already be known by now, in which case no change would be reported for it.
    Update();
}

// Clearing the slot keeps the connection, which outlives this object, from calling into a
// destroyed Seat.
Seat::~Seat() { connection_.SeatChanged = nullptr; }

// Compares the capabilities with the proxies held, so repeated calls change nothing. For example,
// capabilities going from 3 (pointer 1, keyboard 2) to 1 drop the keyboard and leave the pointer's
// proxy and focus as they were.
void Seat::Update() {
    wl_seat* seat = connection_.Global().Seat.get();
    const std::uint32_t caps = connection_.Global().SeatCapabilities;
    const bool keyboard = seat != nullptr && (caps & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool pointer = seat != nullptr && (caps & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (keyboard && keyboard_ == nullptr) {
        keyboard_.reset(wl_seat_get_keyboard(seat));
        wl_keyboard_add_listener(keyboard_.get(), &KeyboardListener, this);
    } else if (!keyboard && keyboard_ != nullptr) {
        keyboard_.reset();
        // A destroyed proxy delivers no leave event, so the focus has to be cleared by hand.
        keyboardFocus_ = nullptr;
    }
    if (pointer && pointer_ == nullptr) {
        pointer_.reset(wl_seat_get_pointer(seat));
        wl_pointer_add_listener(pointer_.get(), &PointerListener, this);
    } else if (!pointer && pointer_ != nullptr) {
        pointer_.reset();
        pointerFocus_ = nullptr;
    }
}

// Finds the open box that owns a surface. Null means no focus and is answered before the search,
// so it can never match a box.
ErrorBox* Seat::BoxOf(wl_surface* surface) const {
    if (surface == nullptr) return nullptr;
    for (ErrorBox* box : boxes_.All<ErrorBox>())
        if (box->Surface() == surface) return box;
    return nullptr;
}

// The box needs no layout: its keys are told apart by their codes.
void Seat::OnKeymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { close(fd); }

// The array of keys already held is ignored: a key pressed before the focus arrived does not reach
// a box.
void Seat::OnKeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
    static_cast<Seat*>(data)->keyboardFocus_ = surface;
}

void Seat::OnKeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
    static_cast<Seat*>(data)->keyboardFocus_ = nullptr;
}

void Seat::OnKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
    auto* self = static_cast<Seat*>(data);
    // Boxes act on presses alone; releases end here.
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) return;
    ErrorBox* box = self->BoxOf(self->keyboardFocus_);
    // The box is modal: the main window under it passes its keys on to the
    // box opened last, which the compositor may not have given the keyboard to.
    if (box == nullptr && self->keyboardFocus_ != nullptr && self->keyboardFocus_ == self->mainSurface_() &&
        !self->boxes_.IsEmpty())
        box = self->boxes_.All<ErrorBox>().back();
    if (box != nullptr) box->KeyPressed(key);
}

void Seat::OnPointerEnter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
    auto* self = static_cast<Seat*>(data);
    // The position is stored along with the focus, since a click may follow without any motion in
    // between.
    self->pointerFocus_ = surface;
    self->pointerX_ = wl_fixed_to_int(x);
    self->pointerY_ = wl_fixed_to_int(y);
}

void Seat::OnPointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
    static_cast<Seat*>(data)->pointerFocus_ = nullptr;
}

void Seat::OnMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto* self = static_cast<Seat*>(data);
    // Positions are relative to the surface, in 24.8 fixed point; the conversion drops the
    // fraction, so a raw 2688 (10.5) becomes 10.
    self->pointerX_ = wl_fixed_to_int(x);
    self->pointerY_ = wl_fixed_to_int(y);
}

// A button event carries no position, so the one from the last enter or motion is used. Both press
// and release are passed on, and unlike keys, clicks on the main window are not redirected to a
// box.
void Seat::OnButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button, std::uint32_t state) {
    auto* self = static_cast<Seat*>(data);
    if (button != LeftButtonCode) return;
    if (ErrorBox* box = self->BoxOf(self->pointerFocus_))
        box->LeftButton(state == WL_POINTER_BUTTON_STATE_PRESSED, self->pointerX_, self->pointerY_);
}

}  // namespace wayland
