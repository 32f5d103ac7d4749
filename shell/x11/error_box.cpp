#include "shell/x11/error_box.h"

#include "shell/x11/window_properties.h"

namespace x11 {

namespace {

constexpr xcb_keysym_t KeyReturn = 0xFF0D;
constexpr xcb_keysym_t KeyKeypadEnter = 0xFF8D;
constexpr xcb_keysym_t KeyEscape = 0xFF1B;
constexpr xcb_keysym_t KeySpace = 0x0020;

linux_desktop::BoxKey KeyOf(xcb_keysym_t sym) {
    using linux_desktop::BoxKey;
    switch (sym) {
        case KeyReturn:
        case KeyKeypadEnter: return BoxKey::Enter;
        case KeyEscape: return BoxKey::Escape;
        case KeySpace: return BoxKey::Space;
        default: return BoxKey::Other;
    }
}

constexpr std::uint8_t LeftButton = 1;

}  // namespace

board::Rect BoxPlace(const board::Rect& monitor, const board::Rect& root, std::int32_t width, std::int32_t height) {
    board::Rect area = board::Intersect(monitor, root);
    if (area.IsEmpty()) area = root;
    const std::int32_t left = area.Left + (area.Width() - width) / 2;
    const std::int32_t top = area.Top + (area.Height() - height) / 2;
    return {left, top, left + width, top + height};
}

ErrorBox::ErrorBox(const Display& display, ImageStore& images, board::TextRenderer& font, const std::string& title,
                   const std::string& message, xcb_window_t owner, const board::Rect& monitor)
    : display_(display), images_(images), picture_(font, message) {
    xcb_connection_t* c = display_.Connection();
    const std::int32_t width = picture_.Canvas().Width();
    const std::int32_t height = picture_.Canvas().Height();
    const xcb_screen_t& screen = display_.Screen();
    const board::Rect bounds =
        BoxPlace(monitor, {0, 0, screen.width_in_pixels, screen.height_in_pixels}, width, height);
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0,
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                        XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, display_.Root(), std::int16_t(bounds.Left),
                      std::int16_t(bounds.Top), std::uint16_t(width), std::uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, display_.Screen().root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    window_ = OwnedWindow(c, window, gc);
    DescribeTopLevel(display_, window,
                     {.Kind = WindowKind::Dialog,
                      .Title = title,
                      .Bounds = {bounds.Left, bounds.Top, bounds.Left + width, bounds.Top + height},
                      .FixedSize = true,
                      .TransientFor = owner});
    LoadKeyboardMapping();
    xcb_map_window(c, window);
    display_.Flush();
}

void ErrorBox::Show(const board::Rect& area) {
    const board::Rect areas[] = {area};
    images_.Put(window_.Id(), window_.Gc(), picture_.Canvas(), areas);
}

void ErrorBox::LoadKeyboardMapping() {
    xcb_connection_t* c = display_.Connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    minKeycode_ = setup->min_keycode;
    // The usual range of 8 to 255 gives 248, which fits the request's one-byte count.
    const auto count = std::uint8_t(setup->max_keycode - setup->min_keycode + 1);
    const auto reply = display_.Ask(xcb_get_keyboard_mapping(c, minKeycode_, count), xcb_get_keyboard_mapping_reply,
                                    "cannot read the keyboard mapping");
    // With the table left empty HandleKey ignores every key; the button and the window's close
    // still work.
    if (!reply) return;
    keysymsPerKeycode_ = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    // Copied, since the reply that holds the symbols is freed on return.
    keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
}

void ErrorBox::HandleKey(xcb_keycode_t keycode) {
    // The table holds keysymsPerKeycode_ entries for each keycode, the unshifted symbol first.
    // With a lowest keycode of 8 and 7 entries each, keycode 36 starts at (36 - 8) * 7 = 196. A
    // keycode below the lowest gives a meaningless index, so the next line tests for it before the
    // table is read.
    const std::size_t index = std::size_t(keycode - minKeycode_) * keysymsPerKeycode_;
    if (keycode < minKeycode_ || index >= keysyms_.size()) return;
    if (linux_desktop::ErrorBoxPicture::Dismisses(KeyOf(keysyms_[index]))) Dismiss();
}

bool ErrorBox::Handle(const xcb_generic_event_t& event) {
    const xcb_window_t window = window_.Id();
    if (window == 0) return false;
    // The top bit marks events sent by another client, such as a window manager's close request:
    // 0xA1 becomes 33, a client message.
    switch (event.response_type & 0x7F) {
        case XCB_EXPOSE: {
            const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
            if (e.window != window) return false;
            // Each event repaints just its own rectangle, so a series of them needs no collecting.
            Show({e.x, e.y, e.x + e.width, e.y + e.height});
            return true;
        }
        case XCB_MAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            if (e.window != window) return false;
            // Without a window manager nobody else would give the box the keyboard.
            xcb_set_input_focus(display_.Connection(), XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
            return true;
        }
        case XCB_KEY_PRESS: {
            const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
            if (e.event != window) return false;
            HandleKey(e.detail);
            return true;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
            if (e.event != window) return false;
            // Other buttons, the wheel among them, are taken without effect, as they still belong
            // to this window.
            if (e.detail != LeftButton) return true;
            const bool press = (event.response_type & 0x7F) == XCB_BUTTON_PRESS;
            const linux_desktop::BoxAnswer answer = picture_.LeftButton(press, e.event_x, e.event_y);
            if (answer.Dismissed) Dismiss();
            else if (answer.Redraw) Show(picture_.Button());
            return true;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
            if (e.window != window) return false;
            // A close request only asks: the window stays until the program itself removes it.
            if (IsDeleteRequest(display_, e)) Dismiss();
            else AnswerPing(display_, e);
            return true;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            if (e.window != window) return false;
            // The server has already destroyed the window when this event arrives, so window_ is
            // told before the box is dismissed.
            window_.WindowGone();
            Dismiss();
            return true;
        }
        default: return false;
    }
}

}  // namespace x11
