// The error box's face, laid out and drawn on a raster the same way on every
// Linux display: the error icon, the message wrapped beside it and the OK
// button below, in the classic dialog's grey. The backend only shows it and
// says where the pointer pressed.
#pragma once

#include <string>
#include <vector>

#include "board/raster.h"

namespace linux_desktop {

class ErrorBoxPicture {
public:
    ErrorBoxPicture(board::TextRenderer& font, const std::string& message);

    const board::Raster& Canvas() const { return canvas_; }
    const board::Rect& Button() const { return button_; }
    bool InButton(std::int32_t x, std::int32_t y) const {
        return x >= button_.Left && x < button_.Right && y >= button_.Top && y < button_.Bottom;
    }
    bool Pressed() const { return pressed_; }
    // Draws the button pressed in (true) or raised; returns whether that changed anything.
    bool SetPressed(bool pressed);

private:
    void Layout(const std::string& message);
    void Draw();

    board::TextRenderer& font_;
    std::vector<board::TextMask> lines_;
    board::Raster canvas_;
    board::Rect button_;
    bool pressed_ = false;
};

}  // namespace linux_desktop
