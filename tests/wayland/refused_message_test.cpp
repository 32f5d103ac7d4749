// The refused box's hint is the one that helps on the desktop it runs on.
#include <gtest/gtest.h>

#include <string>

#include "shell/wayland/screen_capture.h"
#include "tests/named_case.h"

namespace wayland {
namespace {

using test_support::PrintTo;

struct DesktopCase {
    const char* name;
    const char* currentDesktop;  // XDG_CURRENT_DESKTOP
    const char* hint;            // a part of the hint it must give
    const char* wrongHints[2];   // parts of the others' hints it must not give
};

class RefusedMessage : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(RefusedMessage, GivesTheHintOfTheDesktop) {
    const DesktopCase& c = GetParam();
    const std::string message = RefusedScreenshotMessage(c.currentDesktop);
    EXPECT_NE(message.find("the desktop refused the screenshot"), std::string::npos) << message;
    EXPECT_NE(message.find(c.hint), std::string::npos) << message;
    for (const char* wrong : c.wrongHints) EXPECT_EQ(message.find(wrong), std::string::npos) << message;
}

constexpr const char* Permission = "PermissionStore";
constexpr const char* KdeNeeds = "qtwayland5";
constexpr const char* Portals = "xdg-desktop-portal-wlr";

INSTANTIATE_TEST_SUITE_P(Desktops, RefusedMessage,
                         ::testing::Values(DesktopCase{"Gnome", "GNOME", Permission, {KdeNeeds, Portals}},
                                           DesktopCase{
                                               "GnomeAmongOthers", "ubuntu:GNOME", Permission, {KdeNeeds, Portals}},
                                           DesktopCase{"Kde", "KDE", KdeNeeds, {Permission, Portals}},
                                           DesktopCase{"Sway", "sway", Portals, {Permission, KdeNeeds}},
                                           // A desktop whose name only contains another's.
                                           DesktopCase{"NotGnome", "GNOMEISH", Portals, {Permission, KdeNeeds}},
                                           DesktopCase{"Unset", "", Portals, {Permission, KdeNeeds}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wayland
