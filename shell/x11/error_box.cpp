#include "shell/x11/error_box.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "shell/x11/window_properties.h"

namespace x11 {

namespace {

constexpr board::Pixel FaceColor = 0xC0C0C0;
constexpr board::Pixel HighlightColor = 0xFFFFFF;
constexpr board::Pixel ShadowColor = 0x808080;
constexpr board::Pixel IconRed = 0xFF0000;
constexpr board::Pixel IconRim = 0x800000;
constexpr board::Pixel IconCross = 0xFFFFFF;

constexpr std::int32_t Margin = 12;     // around the icon, the text and the button
constexpr std::int32_t IconPixels = 32;
constexpr std::int32_t MaxTextWidth = 420;
constexpr std::int32_t MinTextHeight = 13;
constexpr std::int32_t ButtonWidth = 75;
constexpr std::int32_t ButtonHeight = 23;
constexpr board::FontSpec DialogFont{};  // 8 point "MS Sans Serif", regular

constexpr xcb_keysym_t KeyReturn = 0xFF0D;
constexpr xcb_keysym_t KeyKeypadEnter = 0xFF8D;
constexpr xcb_keysym_t KeyEscape = 0xFF1B;
constexpr xcb_keysym_t KeySpace = 0x0020;

constexpr std::uint8_t LeftButton = 1;

// The error icon: a red disc with a darker rim and a white cross.
void DrawErrorIcon(board::Raster& canvas, std::int32_t left, std::int32_t top) {
    constexpr double radius = IconPixels / 2.0 - 0.5;
    constexpr double rim = 1.0;
    constexpr double crossHalfLength = 7.0;
    constexpr double crossHalfWidth = 1.6;
    for (std::int32_t y = 0; y < IconPixels; ++y) {
        board::Pixel* row = canvas.Row(top + y) + left;
        for (std::int32_t x = 0; x < IconPixels; ++x) {
            const double dx = x + 0.5 - IconPixels / 2.0;
            const double dy = y + 0.5 - IconPixels / 2.0;
            const double distance = std::sqrt(dx * dx + dy * dy);
            if (distance > radius) continue;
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
    canvas.FillRect({r.Left, r.Bottom - 1, r.Right, r.Bottom}, dark);
    canvas.FillRect({r.Right - 1, r.Top, r.Right, r.Bottom}, dark);
}

}  // namespace

ErrorBox::ErrorBox(const Display& display, ImageStore& images, board::TextRenderer& font, const std::string& title,
                   const std::string& message, xcb_window_t owner, const board::Rect& monitor)
    : display_(display), images_(images), font_(font) {
    Layout(message);
    Draw();
    xcb_connection_t* c = display_.Connection();
    const std::int32_t width = canvas_.Width();
    const std::int32_t height = canvas_.Height();
    const board::Rect bounds{monitor.Left + (monitor.Width() - width) / 2,
                             monitor.Top + (monitor.Height() - height) / 2, 0, 0};
    window_ = xcb_generate_id(c);
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0,
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
                                        XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, display_.Root(), std::int16_t(bounds.Left),
                      std::int16_t(bounds.Top), std::uint16_t(width), std::uint16_t(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, display_.Screen().root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values);
    gc_ = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    xcb_create_gc(c, gc_, window_, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    DescribeTopLevel(display_, window_,
                     {.Kind = WindowKind::Dialog,
                      .Title = title,
                      .Bounds = {bounds.Left, bounds.Top, bounds.Left + width, bounds.Top + height},
                      .FixedSize = true,
                      .TransientFor = owner});
    LoadKeyboardMapping();
    xcb_map_window(c, window_);
    display_.Flush();
}

ErrorBox::~ErrorBox() {
    xcb_connection_t* c = display_.Connection();
    if (xcb_connection_has_error(c) != 0) return;
    xcb_free_gc(c, gc_);
    if (!destroyed_) xcb_destroy_window(c, window_);
    xcb_flush(c);
}

void ErrorBox::Layout(const std::string& message) {
    // Greedy word wrap inside the text column; explicit line breaks are kept.
    std::istringstream paragraphs(message);
    std::string paragraph;
    while (std::getline(paragraphs, paragraph)) {
        std::istringstream words(paragraph);
        std::string line;
        std::string word;
        while (words >> word) {
            const std::string longer = line.empty() ? word : line + " " + word;
            if (!line.empty() && font_.Render(longer, DialogFont).Width > MaxTextWidth) {
                lines_.push_back(font_.Render(line, DialogFont));
                line = word;
            } else {
                line = longer;
            }
        }
        lines_.push_back(font_.Render(line, DialogFont));
    }
    if (lines_.empty()) lines_.push_back(font_.Render("", DialogFont));

    std::int32_t textWidth = 0;
    std::int32_t textHeight = 0;
    for (const auto& line : lines_) {
        textWidth = std::max(textWidth, line.Width);
        textHeight += std::max(line.Height, MinTextHeight);
    }
    const std::int32_t contentHeight = std::max(IconPixels, textHeight);
    const std::int32_t width = std::max(Margin + IconPixels + Margin + textWidth + Margin, ButtonWidth + 2 * Margin);
    const std::int32_t height = Margin + contentHeight + Margin + ButtonHeight + Margin;
    canvas_ = board::Raster(width, height, FaceColor);
    const std::int32_t buttonLeft = (width - ButtonWidth) / 2;
    const std::int32_t buttonTop = height - Margin - ButtonHeight;
    button_ = {buttonLeft, buttonTop, buttonLeft + ButtonWidth, buttonTop + ButtonHeight};
}

void ErrorBox::Draw() {
    canvas_.FillRect(canvas_.Bounds(), FaceColor);
    DrawBevel(canvas_, canvas_.Bounds(), false);
    DrawErrorIcon(canvas_, Margin, Margin);

    std::int32_t textHeight = 0;
    for (const auto& line : lines_) textHeight += std::max(line.Height, MinTextHeight);
    // A short message sits level with the middle of the icon.
    std::int32_t y = Margin + std::max(0, (IconPixels - textHeight) / 2);
    canvas_.BrushColor = FaceColor;
    for (const auto& line : lines_) {
        canvas_.TextOut(Margin + IconPixels + Margin, y, line, board::clBlack);
        y += std::max(line.Height, MinTextHeight);
    }

    // The default button: a black ring, then the bevel, then "OK".
    canvas_.PenColor = board::clBlack;
    canvas_.BrushColor = FaceColor;
    canvas_.Rectangle(button_);
    const board::Rect inner{button_.Left + 1, button_.Top + 1, button_.Right - 1, button_.Bottom - 1};
    DrawBevel(canvas_, inner, pressed_);
    const board::TextMask ok = font_.Render("OK", DialogFont);
    const std::int32_t shift = pressed_ ? 1 : 0;
    canvas_.TextOut(button_.Left + (ButtonWidth - ok.Width) / 2 + shift,
                    button_.Top + (ButtonHeight - ok.Height) / 2 + shift, ok, board::clBlack);
}

void ErrorBox::Show(const board::Rect& area) {
    const board::Rect areas[] = {area};
    images_.Put(window_, gc_, canvas_, areas);
}

void ErrorBox::LoadKeyboardMapping() {
    xcb_connection_t* c = display_.Connection();
    const xcb_setup_t* setup = xcb_get_setup(c);
    minKeycode_ = setup->min_keycode;
    const auto count = std::uint8_t(setup->max_keycode - setup->min_keycode + 1);
    const auto reply = display_.Ask(xcb_get_keyboard_mapping(c, minKeycode_, count), xcb_get_keyboard_mapping_reply,
                                    "cannot read the keyboard mapping");
    if (!reply) return;
    keysymsPerKeycode_ = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
}

void ErrorBox::HandleKey(xcb_keycode_t keycode) {
    const std::size_t index = std::size_t(keycode - minKeycode_) * keysymsPerKeycode_;
    if (keycode < minKeycode_ || index >= keysyms_.size()) return;
    const xcb_keysym_t sym = keysyms_[index];
    if (sym == KeyReturn || sym == KeyKeypadEnter || sym == KeyEscape || sym == KeySpace) dismissed_ = true;
}

bool ErrorBox::Handle(const xcb_generic_event_t& event) {
    switch (event.response_type & 0x7F) {
        case XCB_EXPOSE: {
            const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
            if (e.window != window_) return false;
            Show({e.x, e.y, e.x + e.width, e.y + e.height});
            return true;
        }
        case XCB_MAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            if (e.window != window_) return false;
            // Without a window manager nobody else would give the box the keyboard.
            xcb_set_input_focus(display_.Connection(), XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
            return true;
        }
        case XCB_KEY_PRESS: {
            const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
            if (e.event != window_) return false;
            HandleKey(e.detail);
            return true;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
            if (e.event != window_) return false;
            if (e.detail != LeftButton) return true;
            const bool inside = e.event_x >= button_.Left && e.event_x < button_.Right && e.event_y >= button_.Top &&
                                e.event_y < button_.Bottom;
            const bool press = (event.response_type & 0x7F) == XCB_BUTTON_PRESS;
            if (!press && pressed_ && inside) dismissed_ = true;
            if (pressed_ != (press && inside)) {
                pressed_ = press && inside;
                Draw();
                Show(button_);
            }
            return true;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
            if (e.window != window_) return false;
            if (IsDeleteRequest(display_, e)) dismissed_ = true;
            else AnswerPing(display_, e);
            return true;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
            if (e.window != window_) return false;
            destroyed_ = true;
            dismissed_ = true;
            return true;
        }
        default: return false;
    }
}

}  // namespace x11
