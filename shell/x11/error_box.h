// The modal error box: a small dialog window of our own with the error icon,
// the message and an OK button. Enter, Escape, Space, a click on the button
// or the window's close dismiss it. The platform's event loop runs while it
// is open and hands the box the events of its window.
#pragma once

#include <xcb/xcb.h>

#include <string>
#include <vector>

#include "board/raster.h"
#include "shell/linux/error_box_picture.h"
#include "shell/linux/open_boxes.h"
#include "shell/x11/display.h"
#include "shell/x11/image_store.h"
#include "shell/x11/server_objects.h"

namespace x11 {

// The box's place, `width` x `height`, centred on the part of `monitor`
// that lies on the root window, or on the root window where none does: a
// monitor may reach beyond the screen, and a modal box there is out of reach.
board::Rect BoxPlace(const board::Rect& monitor, const board::Rect& root, std::int32_t width, std::int32_t height);

class ErrorBox final : public linux_desktop::ModalBox {
public:
    // Creates and maps the box at BoxPlace on `monitor`, above `owner` if there is one.
    ErrorBox(const Display& display, ImageStore& images, board::TextRenderer& font, const std::string& title,
             const std::string& message, xcb_window_t owner, const board::Rect& monitor);
    ErrorBox(const ErrorBox&) = delete;
    ErrorBox& operator=(const ErrorBox&) = delete;

    // Takes the event if it is one of the box's window; returns whether it was.
    bool Handle(const xcb_generic_event_t& event);

private:
    void Show(const board::Rect& area);
    void HandleKey(xcb_keycode_t keycode);
    void LoadKeyboardMapping();

    const Display& display_;
    ImageStore& images_;
    linux_desktop::ErrorBoxPicture picture_;
    OwnedWindow window_;
    xcb_keycode_t minKeycode_ = 0;
    std::uint8_t keysymsPerKeycode_ = 0;
    std::vector<xcb_keysym_t> keysyms_;
};

}  // namespace x11
