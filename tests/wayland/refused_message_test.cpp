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
    const char* plasmaVersion;   // KDE_SESSION_VERSION
    const char* hint;            // a part of the hint it must give
    const char* wrongHints[3];   // parts of the others' hints it must not give
};

class RefusedMessage : public ::testing::TestWithParam<DesktopCase> {};

TEST_P(RefusedMessage, GivesTheHintOfTheDesktop) {
    const DesktopCase& c = GetParam();
    const std::string message = RefusedScreenshotMessage(c.currentDesktop, c.plasmaVersion);
    EXPECT_NE(message.find("the desktop refused the screenshot"), std::string::npos) << message;
    EXPECT_NE(message.find(c.hint), std::string::npos) << message;
    for (const char* wrong : c.wrongHints) EXPECT_EQ(message.find(wrong), std::string::npos) << message;
}

constexpr const char* Permission = "PermissionStore";
// Each Qt's names, told apart: no name of one contains one of the other's.
constexpr const char* KdeNeedsQt5 = "qtwayland5, qml-module-org-kde-kirigami2, qml-module-qtquick-controls2";
constexpr const char* KdeNeedsQt6 = "qt6-wayland, qml6-module-org-kde-kirigami, qml6-module-qtquick-controls";
constexpr const char* Portals = "xdg-desktop-portal-wlr";

INSTANTIATE_TEST_SUITE_P(
    Desktops, RefusedMessage,
    ::testing::Values(
        DesktopCase{"Gnome", "GNOME", "", Permission, {KdeNeedsQt5, KdeNeedsQt6, Portals}},
        DesktopCase{"GnomeAmongOthers", "ubuntu:GNOME", "", Permission, {KdeNeedsQt5, KdeNeedsQt6, Portals}},
        // Only a KDE desktop reads the Plasma version.
        DesktopCase{"GnomeWithPlasmaVersion", "GNOME", "6", Permission, {KdeNeedsQt5, KdeNeedsQt6, Portals}},
        DesktopCase{"Kde", "KDE", "", KdeNeedsQt5, {KdeNeedsQt6, Permission, Portals}},
        DesktopCase{"Plasma5", "KDE", "5", KdeNeedsQt5, {KdeNeedsQt6, Permission, Portals}},
        DesktopCase{"Plasma6", "KDE", "6", KdeNeedsQt6, {KdeNeedsQt5, Permission, Portals}},
        DesktopCase{"Plasma7", "KDE", "7", KdeNeedsQt6, {KdeNeedsQt5, Permission, Portals}},
        // A version that is not a plain number is not believed.
        DesktopCase{"PlasmaVersionNotANumber", "KDE", "6x", KdeNeedsQt5, {KdeNeedsQt6, Permission, Portals}},
        DesktopCase{"PlasmaVersionNegative", "KDE", "-6", KdeNeedsQt5, {KdeNeedsQt6, Permission, Portals}},
        DesktopCase{"Sway", "sway", "", Portals, {Permission, KdeNeedsQt5, KdeNeedsQt6}},
        // A desktop whose name only contains another's.
        DesktopCase{"NotGnome", "GNOMEISH", "", Portals, {Permission, KdeNeedsQt5, KdeNeedsQt6}},
        DesktopCase{"Unset", "", "", Portals, {Permission, KdeNeedsQt5, KdeNeedsQt6}}),
    [](const auto& info) { return std::string(info.param.name); });

// Cancelled each time: on KDE Plasma what KWin needs to take screenshots,
// elsewhere the portal's messages.
struct CancelledCase {
    const char* name;
    const char* currentDesktop;
    const char* hint;
    const char* wrongHint;
};

class CancelledMessage : public ::testing::TestWithParam<CancelledCase> {};

TEST_P(CancelledMessage, SaysWhatToCheck) {
    const CancelledCase& c = GetParam();
    const std::string message = CancelledScreenshotMessage(c.currentDesktop);
    EXPECT_NE(message.find("cancelled the screenshot each time it was asked"), std::string::npos) << message;
    EXPECT_NE(message.find(c.hint), std::string::npos) << message;
    EXPECT_EQ(message.find(c.wrongHint), std::string::npos) << message;
}

constexpr const char* Compositing = "Compositing Type";
constexpr const char* PortalMessages = "journalctl --user";

INSTANTIATE_TEST_SUITE_P(Desktops, CancelledMessage,
                         ::testing::Values(CancelledCase{"Kde", "KDE", Compositing, PortalMessages},
                                           CancelledCase{"KdeAmongOthers", "X-Custom:KDE", Compositing, PortalMessages},
                                           CancelledCase{"Gnome", "GNOME", PortalMessages, Compositing},
                                           CancelledCase{"NotKde", "KDEISH", PortalMessages, Compositing},
                                           CancelledCase{"Unset", "", PortalMessages, Compositing}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wayland
