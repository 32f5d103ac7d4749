// The error box's face and what its keys and its button do, with the board
// tests' fake font: 3 px a character, 13 px a line, so the layout is exact.
#include "shell/linux/error_box_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/board/board_test_support.h"

namespace {

using board_test::FakeFont;
using linux_desktop::BoxAnswer;
using linux_desktop::BoxKey;
using linux_desktop::ErrorBoxPicture;

constexpr std::int32_t Margin = 12, Icon = 32, LineHeight = 13, MaxTextWidth = 420;
constexpr std::int32_t ButtonWidth = 75, ButtonHeight = 23;

std::string RectText(const board::Rect& r) {
    return std::to_string(r.Left) + "," + std::to_string(r.Top) + " " + std::to_string(r.Width()) + "x" +
           std::to_string(r.Height());
}

TEST(ErrorBoxLayout, AShortMessageBesideTheIconAndTheButtonCentredBelow) {
    FakeFont font;
    const ErrorBoxPicture box(font, "Out of system resources.");  // 24 characters: 72 px
    const std::int32_t width = Margin + Icon + Margin + 72 + Margin;
    const std::int32_t height = Margin + Icon + Margin + ButtonHeight + Margin;
    EXPECT_EQ(box.Canvas().Width(), width);
    EXPECT_EQ(box.Canvas().Height(), height);
    EXPECT_EQ(RectText(box.Button()), RectText({(width - ButtonWidth) / 2, height - Margin - ButtonHeight,
                                                (width - ButtonWidth) / 2 + ButtonWidth, height - Margin}));
    // The one line sits level with the middle of the icon: its ink (the fake's
    // rows 2 to 10 of the cell) starts 2 rows below the cell's top.
    const std::int32_t textLeft = Margin + Icon + Margin;
    const std::int32_t cellTop = Margin + (Icon - LineHeight) / 2;
    EXPECT_EQ(box.Canvas().At(textLeft, cellTop + 2), board::clBlack);
    EXPECT_NE(box.Canvas().At(textLeft, cellTop + 1), board::clBlack);
}

TEST(ErrorBoxLayout, ANarrowMessageStillHoldsTheButton) {
    FakeFont font;
    const ErrorBoxPicture box(font, "");
    EXPECT_EQ(box.Canvas().Width(), std::max(Margin + Icon + Margin + 0 + Margin, ButtonWidth + 2 * Margin));
    EXPECT_GE(box.Button().Left, Margin);
    EXPECT_LE(box.Button().Right, box.Canvas().Width() - Margin);
}

// Words wrap inside 420 px, and line breaks of the message are kept: a long
// first paragraph takes several lines, each below the width, and the box
// grows by a line for each.
TEST(ErrorBoxLayout, LongTextWrapsWithinTheTextColumnAndKeepsLineBreaks) {
    FakeFont font;
    std::string paragraph;
    for (int i = 0; i < 60; ++i) paragraph += "word ";  // 60 words of 15 px with their spaces: 3 lines of 420 px
    const ErrorBoxPicture box(font, paragraph + "\nsecond\nthird");
    EXPECT_LE(box.Canvas().Width(), Margin + Icon + Margin + MaxTextWidth + Margin);
    EXPECT_GT(box.Canvas().Width(), Margin + Icon + Margin + MaxTextWidth - 15 + Margin) << "lines filled";
    const std::int32_t lines = (box.Canvas().Height() - (Margin + Margin + ButtonHeight + Margin)) / LineHeight;
    EXPECT_EQ(lines, 3 + 2);
}

TEST(ErrorBoxKeys, EnterEscapeAndSpaceDismissItOtherKeysDoNot) {
    EXPECT_TRUE(ErrorBoxPicture::Dismisses(BoxKey::Enter));
    EXPECT_TRUE(ErrorBoxPicture::Dismisses(BoxKey::Escape));
    EXPECT_TRUE(ErrorBoxPicture::Dismisses(BoxKey::Space));
    EXPECT_FALSE(ErrorBoxPicture::Dismisses(BoxKey::Other));
}

// The left button in turns: down or up, and where, with what each turn does.
struct Click {
    bool pressed;
    bool onButton;
    BoxAnswer answer;
};
struct ButtonCase {
    const char* name;
    std::vector<Click> clicks;
};
using test_support::PrintTo;

class ErrorBoxButton : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(ErrorBoxButton, DismissesOnlyWhenPressedAndLetGoOnIt) {
    FakeFont font;
    ErrorBoxPicture box(font, "Out of system resources.");
    const board::Rect& b = box.Button();
    for (std::size_t i = 0; i < GetParam().clicks.size(); ++i) {
        const Click& c = GetParam().clicks[i];
        SCOPED_TRACE("turn " + std::to_string(i + 1));
        // The button's last pixel is on it; the pixel beyond is not.
        const std::int32_t x = c.onButton ? b.Right - 1 : b.Right, y = c.onButton ? b.Bottom - 1 : b.Top;
        EXPECT_EQ(box.LeftButton(c.pressed, x, y), c.answer);
        EXPECT_EQ(box.Pressed(), c.pressed && c.onButton);
    }
}

constexpr BoxAnswer Nothing{}, Redraw{.Redraw = true}, Dismissed{.Dismissed = true, .Redraw = true};

INSTANTIATE_TEST_SUITE_P(
    Clicks, ErrorBoxButton,
    ::testing::Values(
        ButtonCase{"PressedAndLetGoOnIt", {{true, true, Redraw}, {false, true, Dismissed}}},
        ButtonCase{"LetGoElsewhere", {{true, true, Redraw}, {false, false, Redraw}}},
        ButtonCase{"PressedElsewhereLetGoOnIt", {{true, false, Nothing}, {false, true, Nothing}}},
        ButtonCase{"LetGoWithoutAPress", {{false, true, Nothing}}},
        ButtonCase{"AgainAfterLettingGoElsewhere",
                   {{true, true, Redraw}, {false, false, Redraw}, {true, true, Redraw}, {false, true, Dismissed}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A backend may show only the button's area again after a press: nothing
// outside it changes, and inside it the pressed button looks different.
TEST(ErrorBoxPressedButton, ChangesOnlyTheButtonsArea) {
    FakeFont font;
    ErrorBoxPicture box(font, "Out of system resources.");
    board::Raster raised(box.Canvas().Width(), box.Canvas().Height());
    raised.AssignPixels(box.Canvas());
    const board::Rect b = box.Button();
    const auto changes = [&] {
        std::vector<std::pair<std::int32_t, std::int32_t>> at;
        for (std::int32_t y = 0; y < raised.Height(); ++y)
            for (std::int32_t x = 0; x < raised.Width(); ++x)
                if (box.Canvas().At(x, y) != raised.At(x, y)) at.emplace_back(x, y);
        return at;
    };
    ASSERT_TRUE(box.LeftButton(true, b.Left + 1, b.Top + 1).Redraw);
    const auto pressed = changes();
    EXPECT_FALSE(pressed.empty());
    for (const auto& [x, y] : pressed)
        EXPECT_TRUE(x >= b.Left && x < b.Right && y >= b.Top && y < b.Bottom) << "changed at " << x << "," << y;
    box.LeftButton(false, b.Right, b.Bottom);  // let go elsewhere: raised again, as it was
    EXPECT_TRUE(changes().empty());
}

// A display with a colour map shows only the colours the program allocated:
// the box, raised and pressed, is drawn in its Colors alone, and in each of them.
TEST(ErrorBoxColors, TheBoxIsDrawnInItsListedColoursAlone) {
    FakeFont font;
    ErrorBoxPicture box(font, "Out of system resources.");
    const std::vector<board::Pixel> listed(std::begin(ErrorBoxPicture::Colors), std::end(ErrorBoxPicture::Colors));
    std::vector<board::Pixel> seen;
    for (const bool pressed : {false, true}) {
        box.LeftButton(pressed, box.Button().Left + 1, box.Button().Top + 1);
        ASSERT_EQ(box.Pressed(), pressed);
        for (std::int32_t y = 0; y < box.Canvas().Height(); ++y)
            for (std::int32_t x = 0; x < box.Canvas().Width(); ++x) {
                const board::Pixel p = box.Canvas().At(x, y);
                ASSERT_NE(std::find(listed.begin(), listed.end(), p), listed.end())
                    << std::hex << "colour " << p << " at " << std::dec << x << "," << y;
                if (std::find(seen.begin(), seen.end(), p) == seen.end()) seen.push_back(p);
            }
    }
    for (const board::Pixel p : listed)
        EXPECT_NE(std::find(seen.begin(), seen.end(), p), seen.end()) << std::hex << "colour " << p << " is not drawn";
}

}  // namespace
