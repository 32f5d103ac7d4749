/*
 * Turns a message into a finished picture of a dialog and tracks whether its button is held in.
 * Construction wraps and measures the text once, sizes the canvas from it and then paints; the
 * order matters, because painting relies on the canvas, the button rectangle and the wrapped lines
 * that the layout leaves behind. Later input can change only the pressed state, and each change
 * repaints the whole canvas without wrapping again. The text renderer is held by reference and
 * used on every repaint, so it must outlive the picture.
 */
#include "shell/linux/error_box_picture.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace linux_desktop {

namespace {

constexpr board::Pixel HighlightColor = ErrorBoxPicture::HighlightColor;
constexpr board::Pixel ShadowColor = ErrorBoxPicture::ShadowColor;
constexpr board::Pixel IconRed = ErrorBoxPicture::IconRed;
constexpr board::Pixel IconRim = ErrorBoxPicture::IconRim;
constexpr board::Pixel IconCross = ErrorBoxPicture::IconCross;

constexpr std::int32_t Margin = 12;  // around the icon, the text and the button
constexpr std::int32_t IconPixels = 32;
constexpr std::int32_t MaxTextWidth = 420;
constexpr std::int32_t MinTextHeight = 13;
constexpr std::int32_t ButtonWidth = 75;
constexpr std::int32_t ButtonHeight = 23;
constexpr board::FontSpec DialogFont{};  // 8 point "MS Sans Serif", regular

// The error icon: a red disc with a darker rim and a white cross.
void DrawErrorIcon(board::Raster& canvas, std::int32_t left, std::int32_t top) {
    constexpr double radius = IconPixels / 2.0 - 0.5;
    constexpr double rim = 1.0;
    constexpr double crossHalfLength = 7.0;
    constexpr double crossHalfWidth = 1.6;
    for (std::int32_t y = 0; y < IconPixels; ++y) {
        board::Pixel* row = canvas.Row(top + y) + left;
        for (std::int32_t x = 0; x < IconPixels; ++x) {
            // Offsets run from the pixel's centre to the icon's centre, -15.5 to 15.5, which keeps
            // the disc symmetric. Pixels beyond the radius are skipped and keep the face colour.
            const double dx = x + 0.5 - IconPixels / 2.0;
            const double dy = y + 0.5 - IconPixels / 2.0;
            const double distance = std::sqrt(dx * dx + dy * dy);
            if (distance > radius) continue;
            // The distance to either diagonal decides the cross, clipped to a square: dx 3.5, dy
            // 1.5 gives 2 / 1.414 = 1.41, on it; dy 0.5 gives 2.12, off it.
            const bool onCross = std::abs(dx) <= crossHalfLength && std::abs(dy) <= crossHalfLength &&
                                 (std::abs(dx - dy) / std::sqrt(2.0) <= crossHalfWidth ||
                                  std::abs(dx + dy) / std::sqrt(2.0) <= crossHalfWidth);
            row[x] = onCross ? IconCross : distance > radius - rim ? IconRim : IconRed;
        }
    }
}

// A raised (or, while pressed, sunken) bevel around `r`.
void DrawBevel(board::Raster& canvas, const board::Rect& r, bool sunken) {
    const board::Pixel light = sunken ? ShadowColor : HighlightColor;
    const board::Pixel dark = sunken ? HighlightColor : ShadowColor;
    canvas.FillRect({r.Left, r.Top, r.Right, r.Top + 1}, light);
    canvas.FillRect({r.Left, r.Top, r.Left + 1, r.Bottom}, light);
    // Drawn after the light edges, so the top-right and bottom-left corner pixels end up dark.
    canvas.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, dark);
    canvas.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, dark);
}

}  // namespace

ErrorBoxPicture::ErrorBoxPicture(board::TextRenderer& font, const std::string& message) : font_(font) {
    Layout(message);
    Draw();
}

BoxAnswer ErrorBoxPicture::LeftButton(bool pressed, std::int32_t x, std::int32_t y) {
    const bool inside = InButton(x, y);
    // Must be worked out before SetPressed below, which clears the pressed_ it reads.
    const bool clicked = !pressed && inside && pressed_;
    return {.Dismissed = clicked, .Redraw = SetPressed(pressed && inside)};
}

bool ErrorBoxPicture::SetPressed(bool pressed) {
    if (pressed == pressed_) return false;
    pressed_ = pressed;
    Draw();
    return true;
}

void ErrorBoxPicture::Layout(const std::string& message) {
    // Greedy word wrap inside the text column; explicit line breaks are kept.
    std::istringstream paragraphs(message);
    std::string paragraph;
    while (std::getline(paragraphs, paragraph)) {
        std::istringstream words(paragraph);
        std::string line;
        std::string word;
        while (words >> word) {
            const std::string longer = line.empty() ? word : line + " " + word;
            // A word that is too wide by itself still gets its own line, so a line can exceed
            // MaxTextWidth; the box then widens to fit it.
            if (!line.empty() && font_.Render(longer, DialogFont).Width > MaxTextWidth) {
                lines_.push_back(font_.Render(line, DialogFont));
                line = word;
            } else {
                line = longer;
            }
        }
        // Also runs for a blank paragraph, which keeps its empty line.
        lines_.push_back(font_.Render(line, DialogFont));
    }
    // An empty message yields no paragraph at all; one empty line stands in.
    if (lines_.empty()) lines_.push_back(font_.Render("", DialogFont));

    std::int32_t textWidth = 0;
    std::int32_t textHeight = 0;
    for (const auto& line : lines_) {
        textWidth = std::max(textWidth, line.Width);
        textHeight += std::max(line.Height, MinTextHeight);
    }
    const std::int32_t contentHeight = std::max(IconPixels, textHeight);
    // A 100 pixel text gives 168; with no text the sum is 68, so the button's 99 wins.
    const std::int32_t width = std::max(Margin + IconPixels + Margin + textWidth + Margin, ButtonWidth + 2 * Margin);
    const std::int32_t height = Margin + contentHeight + Margin + ButtonHeight + Margin;
    canvas_ = board::Raster(width, height, FaceColor);
    const std::int32_t buttonLeft = (width - ButtonWidth) / 2;
    const std::int32_t buttonTop = height - Margin - ButtonHeight;
    button_ = {buttonLeft, buttonTop, buttonLeft + ButtonWidth, buttonTop + ButtonHeight};
}

void ErrorBoxPicture::Draw() {
    canvas_.FillRect(canvas_.Bounds(), FaceColor);
    DrawBevel(canvas_, canvas_.Bounds(), false);
    DrawErrorIcon(canvas_, Margin, Margin);

    std::int32_t textHeight = 0;
    // Has to add up line heights just as Layout does, or the text would not fit the space reserved
    // for it. One 13 pixel line starts at 12 + 19 / 2 = 21; text taller than the icon starts at
    // the margin.
    for (const auto& line : lines_) textHeight += std::max(line.Height, MinTextHeight);
    // A short message sits level with the middle of the icon.
    std::int32_t y = Margin + std::max(0, (IconPixels - textHeight) / 2);
    canvas_.BrushColor = FaceColor;
    for (const auto& line : lines_) {
        canvas_.TextOut(Margin + IconPixels + Margin, y, line, InkColor);
        y += std::max(line.Height, MinTextHeight);
    }

    // The default button: a black ring, then the bevel, then "OK".
    canvas_.PenColor = InkColor;
    canvas_.BrushColor = FaceColor;
    canvas_.Rectangle(button_);
    // One pixel in on each side, so that the bevel leaves the ring intact.
    const board::Rect inner{button_.Left + 1, button_.Top + 1, button_.Right - 1, button_.Bottom - 1};
    DrawBevel(canvas_, inner, pressed_);
    const board::TextMask ok = font_.Render("OK", DialogFont);
    // The label moves one pixel right and down with the pressed button.
    const std::int32_t shift = pressed_ ? 1 : 0;
    canvas_.TextOut(button_.Left + (ButtonWidth - ok.Width) / 2 + shift,
                    button_.Top + (ButtonHeight - ok.Height) / 2 + shift, ok, InkColor);
}

}  // namespace linux_desktop
