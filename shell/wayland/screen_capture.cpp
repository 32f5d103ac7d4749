#include "shell/wayland/screen_capture.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "shell/errors.h"
#include "shell/wayland/portal_capture.h"
#include "shell/wayland/raster_picture.h"
#include "shell/wayland/screencopy.h"
#ifdef JUMBREL_IMAGE_COPY_CAPTURE
#include "shell/wayland/image_copy_capture.h"
#endif

namespace wayland {

namespace {

// Why the screen could not be captured, and what the user can do about it.
constexpr const char* NoScreenMessage = "Cannot capture the screen: the Wayland compositor announces no output";
constexpr const char* NoCaptureMessage =
    "Cannot capture the screen: this Wayland desktop offers no screen capture protocol (wlr-screencopy) "
    "and no screenshot portal (org.freedesktop.portal.Screenshot). Install xdg-desktop-portal with the "
    "portal of your desktop (xdg-desktop-portal-gnome, xdg-desktop-portal-kde or xdg-desktop-portal-wlr), "
    "or start jumbrel in a desktop that offers wlr-screencopy";
// Every capture protocol offered failed, and no portal answers: the ones
// that failed, by name.
constexpr const char* CaptureFailedMessage =
    "Cannot capture the screen: the Wayland compositor could not copy the screen (wlr-screencopy failed) "
    "and no screenshot portal (org.freedesktop.portal.Screenshot) answers";
constexpr const char* ImageCopyFailedMessage =
    "Cannot capture the screen: the Wayland compositor could not copy the screen (ext-image-copy-capture failed) "
    "and no screenshot portal (org.freedesktop.portal.Screenshot) answers";
constexpr const char* BothFailedMessage =
    "Cannot capture the screen: the Wayland compositor could not copy the screen (ext-image-copy-capture and "
    "wlr-screencopy failed) and no screenshot portal (org.freedesktop.portal.Screenshot) answers";
constexpr const char* RefusedOnGnomeMessage =
    "Cannot capture the screen: the desktop refused the screenshot. To allow jumbrel to take it, run once: "
    "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
    "--object-path /org/freedesktop/impl/portal/PermissionStore "
    "--method org.freedesktop.impl.portal.PermissionStore.SetPermission screenshot true screenshot '' \"['yes']\"";
// Plasma 5 is built on Qt 5, Plasma 6 on Qt 6: the portal's dialog needs the
// Wayland platform and QML modules of that Qt.
constexpr const char* RefusedOnKde5Message =
    "Cannot capture the screen: the desktop refused the screenshot. KDE Plasma's screenshot portal "
    "(xdg-desktop-portal-kde) is missing or fails: install it with what it needs and may not bring along, "
    "qtwayland5, qml-module-org-kde-kirigami2, qml-module-qtquick-controls2 and qml-module-qtquick-layouts";
constexpr const char* RefusedOnKde6Message =
    "Cannot capture the screen: the desktop refused the screenshot. KDE Plasma's screenshot portal "
    "(xdg-desktop-portal-kde) is missing or fails: install it with what it needs and may not bring along, "
    "qt6-wayland, qml6-module-org-kde-kirigami, qml6-module-qtquick-controls and qml6-module-qtquick-layouts";
constexpr int FirstQt6Plasma = 6;
constexpr const char* RefusedMessage =
    "Cannot capture the screen: the desktop refused the screenshot. The screenshot portal of this desktop is "
    "missing or fails: install xdg-desktop-portal with the portal of your desktop (xdg-desktop-portal-gnome, "
    "xdg-desktop-portal-kde or xdg-desktop-portal-wlr) and what that portal needs";
// Nobody cancels a screenshot asked for without a dialog: the desktop's part
// of the portal failed to take it, every time it was asked.
constexpr const char* CancelledOnKdeMessage =
    "Cannot capture the screen: KDE Plasma's screenshot portal cancelled the screenshot each time it was "
    "asked, with no dialog shown. KWin takes screenshots only while it composites with OpenGL, which needs a "
    "working graphics driver: check the line \"Compositing Type\" of KWin's support information "
    "(dbus-send --session --print-reply --dest=org.kde.KWin /KWin org.kde.KWin.supportInformation)";
constexpr const char* CancelledMessage =
    "Cannot capture the screen: the screenshot portal cancelled the screenshot each time it was asked, with no "
    "dialog shown, so the portal of this desktop could not take it: check the messages of the portal of your "
    "desktop (xdg-desktop-portal-gnome, xdg-desktop-portal-kde or xdg-desktop-portal-wlr), for instance with "
    "journalctl --user";
constexpr const char* PortalTimedOutMessage =
    "Cannot capture the screen: the screenshot portal (org.freedesktop.portal.Screenshot) did not answer";
constexpr const char* ScreencopyTimedOutMessage =
    "Cannot capture the screen: the Wayland compositor did not copy the screen in time (wlr-screencopy)";
#ifdef JUMBREL_IMAGE_COPY_CAPTURE
constexpr const char* ImageCopyTimedOutMessage =
    "Cannot capture the screen: the Wayland compositor did not copy the screen in time (ext-image-copy-capture)";
#endif
constexpr const char* PortalUnreadableMessage =
    "Cannot capture the screen: the screenshot portal's answer named no picture that could be read";
// The whole capture, whichever way it goes: the portal may have to start
// itself and its desktop's part first.
constexpr auto CaptureDeadline = std::chrono::seconds(10);

bool NamesDesktop(std::string_view desktops, std::string_view wanted) {
    while (!desktops.empty()) {
        const std::size_t colon = desktops.find(':');
        if (desktops.substr(0, colon) == wanted) return true;
        if (colon == std::string_view::npos) break;
        desktops.remove_prefix(colon + 1);
    }
    return false;
}

// KDE_SESSION_VERSION's major version of Plasma; 0 unless it is a plain
// number (unset, as before Plasma 4 set it, or something else).
int PlasmaVersion(std::string_view kdeSessionVersion) {
    int version = 0;
    const char* end = kdeSessionVersion.data() + kdeSessionVersion.size();
    const auto [at, error] = std::from_chars(kdeSessionVersion.data(), end, version);
    return error == std::errc() && at == end ? version : 0;
}

// An environment variable's text; empty when it is unset.
std::string_view EnvironmentText(const char* name) {
    const char* text = std::getenv(name);
    return text != nullptr ? text : "";
}

std::vector<OutputPlace> PlacesOf(const std::vector<const Output*>& outputs) {
    std::vector<OutputPlace> places;
    // Positions and logical sizes as the compositor lays its outputs out;
    // physical sizes as the user sees them, turned, for the portal's picture
    // is drawn as the outputs show.
    for (const Output* o : outputs)
        places.push_back(
            {o->LayoutX(), o->LayoutY(), o->Width(), o->Height(), o->Scale, o->LogicalWidth, o->LogicalHeight});
    return places;
}

// What one capture protocol's attempt means for the capture: its picture
// or a close request end it, a timeout ends it with `timedOut`'s box; else
// nothing, and the next way is tried (`outOfMemory` set where the program
// had no room for the copy).
std::optional<ScreenCapture> EndedBy(ScreencopyCapture& captured, const char* timedOut, bool& outOfMemory) {
    switch (captured.Result) {
        case ScreencopyResult::Captured: return ScreenCapture{std::move(captured.Pixels)};
        case ScreencopyResult::CloseRequested: return ScreenCapture{nullptr, true};
        case ScreencopyResult::TimedOut: throw shell::Exception(timedOut);
        case ScreencopyResult::NoMemory: outOfMemory = true; break;
        default: break;
    }
    return std::nullopt;
}

}  // namespace

const char* RefusedScreenshotMessage(std::string_view currentDesktop, std::string_view kdeSessionVersion) {
    if (NamesDesktop(currentDesktop, "GNOME")) return RefusedOnGnomeMessage;
    if (NamesDesktop(currentDesktop, "KDE"))
        return PlasmaVersion(kdeSessionVersion) >= FirstQt6Plasma ? RefusedOnKde6Message : RefusedOnKde5Message;
    return RefusedMessage;
}

const char* CancelledScreenshotMessage(std::string_view currentDesktop) {
    return NamesDesktop(currentDesktop, "KDE") ? CancelledOnKdeMessage : CancelledMessage;
}

ScreenCapture CapturePrimaryOutput(const Connection& connection, std::int32_t width, std::int32_t height,
                                   linux_desktop::CloseSignals& closeSignals) {
    const Output* output = connection.PrimaryOutput();
    if (output == nullptr) throw shell::Exception(NoScreenMessage);
    const auto deadline = std::chrono::steady_clock::now() + CaptureDeadline;
    // Set when a compositor was ready to copy the screen but the program had
    // no room for the copy.
    bool outOfMemory = false;
    // Whatever else kept the compositor from copying the screen (its cause
    // is on stderr), the next way may still take the picture in the time
    // left: the standard protocol, wlr-screencopy, the portal.
    bool imageCopy = false;
#ifdef JUMBREL_IMAGE_COPY_CAPTURE
    imageCopy = OffersImageCopyCapture(connection.Global());
    if (imageCopy) {
        ScreencopyCapture captured =
            CaptureWithImageCopy(connection, *output, width, height, {deadline, &closeSignals});
        if (auto ended = EndedBy(captured, ImageCopyTimedOutMessage, outOfMemory)) return std::move(*ended);
    }
#endif
    const bool screencopy = connection.Global().ScreencopyManager != nullptr;
    if (screencopy) {
        ScreencopyCapture captured =
            CaptureWithScreencopy(connection, *output, width, height, {deadline, &closeSignals});
        if (auto ended = EndedBy(captured, ScreencopyTimedOutMessage, outOfMemory)) return std::move(*ended);
    }
    auto pixels = NewRaster(width, height);
    // The portal's picture covers every output: the primary one is cut out of it.
    PortalRequest request;
    request.Outputs = PlacesOf(connection.Outputs());
    request.Deadline =
        std::max(std::chrono::milliseconds(0),
                 std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()));
    request.CloseSignals = &closeSignals;
    switch (CaptureWithPortal(request, *pixels)) {
        case PortalResult::Captured: return {std::move(pixels)};
        case PortalResult::CloseRequested: return {nullptr, true};
        case PortalResult::NoPortal:
            if (outOfMemory) throw shell::EOutOfResources(shell::SOutOfResources);
            throw shell::Exception(imageCopy    ? (screencopy ? BothFailedMessage : ImageCopyFailedMessage)
                                   : screencopy ? CaptureFailedMessage
                                                : NoCaptureMessage);
        case PortalResult::Refused:
            throw shell::Exception(RefusedScreenshotMessage(EnvironmentText("XDG_CURRENT_DESKTOP"),
                                                            EnvironmentText("KDE_SESSION_VERSION")));
        case PortalResult::Cancelled:
            throw shell::Exception(CancelledScreenshotMessage(EnvironmentText("XDG_CURRENT_DESKTOP")));
        case PortalResult::TimedOut: throw shell::Exception(PortalTimedOutMessage);
        case PortalResult::Unreadable: throw shell::Exception(PortalUnreadableMessage);
    }
    throw shell::Exception(PortalUnreadableMessage);
}

}  // namespace wayland
