// The error box's face, laid out and drawn on a raster the same way on every
// Linux display: the error icon, the message wrapped beside it and the OK
// button below, in the classic dialog's grey. It also decides what the keys
// and the left button do to the box. The backend shows it, maps its own key
// codes and says where the left button went down or up.
#pragma once

#include <string>
#include <vector>

#include "board/raster.h"

namespace linux_desktop {

// The keys the box tells apart, whatever the display calls them.
enum class BoxKey { Enter, Escape, Space, Other };  // Enter: either Enter key

// What an input did to the box.
struct BoxAnswer {
    bool Dismissed = false;  // the box is done with
    bool Redraw = false;     // the button looks different: show it again
    bool operator==(const BoxAnswer&) const = default;
};

class ErrorBoxPicture {
public:
    static constexpr board::Pixel FaceColor = 0xC0C0C0;
    static constexpr board::Pixel HighlightColor = 0xFFFFFF;
    static constexpr board::Pixel ShadowColor = 0x808080;
    static constexpr board::Pixel IconRed = 0xFF0000;
    static constexpr board::Pixel IconRim = 0x800000;
    static constexpr board::Pixel IconCross = 0xFFFFFF;
    static constexpr board::Pixel InkColor = board::clBlack;  // the text and the button's ring
    // Every colour the box is drawn in, for displays that must allocate
    // each colour before they show it.
    static constexpr board::Pixel Colors[] = {FaceColor, HighlightColor, ShadowColor, IconRed,
                                              IconRim,   IconCross,      InkColor};

    ErrorBoxPicture(board::TextRenderer& font, const std::string& message);

    const board::Raster& Canvas() const { return canvas_; }
    const board::Rect& Button() const { return button_; }
    bool Pressed() const { return pressed_; }

    // Enter, Escape and Space dismiss the box at once, as the default
    // button's keys; any other key does nothing.
    static bool Dismisses(BoxKey key) { return key != BoxKey::Other; }
    // The left button, at (x, y) of the box: pressed on the OK button it
    // draws the button pressed in; let go on it while pressed in, it
    // dismisses the box. Let go anywhere else, the button comes up again and
    // the box stays.
    BoxAnswer LeftButton(bool pressed, std::int32_t x, std::int32_t y);

private:
    bool InButton(std::int32_t x, std::int32_t y) const {
        return x >= button_.Left && x < button_.Right && y >= button_.Top && y < button_.Bottom;
    }
    // Draws the button pressed in (true) or raised; returns whether that changed anything.
    bool SetPressed(bool pressed);
    void Layout(const std::string& message);
    void Draw();

    board::TextRenderer& font_;
    std::vector<board::TextMask> lines_;
    board::Raster canvas_;
    board::Rect button_;
    bool pressed_ = false;
};

}  // namespace linux_desktop
