/*
 * Tells the window manager what a top-level window is and handles the messages the two exchange
 * about it. DescribeTopLevel writes the properties, among them the protocols the window takes part
 * in. Messages for those protocols are then recognised by AnswerPing, which also replies, and by
 * IsDeleteRequest, which only reports and leaves the closing to its caller. KeepFullscreenOn goes
 * the other way and asks the window manager for something through the root window.
 */
#include "shell/x11/window_properties.h"

#include <unistd.h>

#include <array>
#include <climits>
#include <vector>

#include "shell/icon_picture.h"

namespace x11 {

namespace {

// WM_SIZE_HINTS flags and layout (ICCCM 4.1.2.3).
constexpr std::uint32_t USPosition = 1 << 0;
constexpr std::uint32_t USSize = 1 << 1;
constexpr std::uint32_t PPosition = 1 << 2;
constexpr std::uint32_t PSize = 1 << 3;
constexpr std::uint32_t PMinSize = 1 << 4;
constexpr std::uint32_t PMaxSize = 1 << 5;
constexpr std::size_t SizeHintsWords = 18;

// WM_HINTS flags and layout (ICCCM 4.1.2.4).
constexpr std::uint32_t InputHint = 1 << 0;
constexpr std::uint32_t StateHint = 1 << 1;
constexpr std::uint32_t NormalState = 1;
constexpr std::size_t WmHintsWords = 9;

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr std::uint32_t MotifHintsDecorations = 1 << 1;
constexpr std::size_t MotifHintsWords = 5;

constexpr std::uint32_t OpaqueAlpha = 0xFF000000;

// _NET_WM_BYPASS_COMPOSITOR: 1 asks for no compositing of the window.
constexpr std::uint32_t BypassCompositor = 1;
// The source indication of a client message: a normal application.
constexpr std::uint32_t SourceApplication = 1;

// The array is zeroed and its last byte is withheld from gethostname, so the name ends in NUL even
// if it was cut short. A failure gives an empty string.
std::string HostName() {
    std::array<char, HOST_NAME_MAX + 1> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
}

}  // namespace

void DescribeTopLevel(const Display& display, xcb_window_t window, const TopLevelDescription& d) {
    const Atoms& atom = display.Atom();
    display.SetString(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, d.Title);
    // The title is set twice: window managers that know the newer property read it as UTF-8, the
    // others fall back on WM_NAME.
    display.SetString(window, atom.NetWmName, atom.Utf8String, d.Title);
    static constexpr char wmClass[] = "jumbrel\0Jumbrel";  // instance, then class, each ending in NUL
    // sizeof counts the literal's closing NUL too, 16 bytes in all, so the class ends in NUL just
    // as the instance does.
    display.SetProperty(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wmClass, wmClass);
    display.SetString(window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, HostName());
    // A process id means something only on its own machine, so it goes together with the client
    // machine set above.
    const std::uint32_t pid = std::uint32_t(getpid());
    display.SetProperty(window, atom.NetWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);

    const xcb_atom_t type = d.Kind == WindowKind::Dialog ? atom.NetWmWindowTypeDialog : atom.NetWmWindowTypeNormal;
    display.SetProperty(window, atom.NetWmWindowType, XCB_ATOM_ATOM, 32, 1, &type);
    if (d.Kind == WindowKind::Dialog) {
        display.SetProperty(window, atom.NetWmState, XCB_ATOM_ATOM, 32, 1, &atom.NetWmStateModal);
        if (d.TransientFor != 0)
            display.SetProperty(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &d.TransientFor);
    }
    // Set before the window is mapped, the state is the window manager's to
    // take up when it manages the window.
    if (d.Fullscreen) {
        display.SetProperty(window, atom.NetWmState, XCB_ATOM_ATOM, 32, 1, &atom.NetWmStateFullscreen);
        display.SetProperty(window, atom.NetWmBypassCompositor, XCB_ATOM_CARDINAL, 32, 1, &BypassCompositor);
    }
    // Listing a protocol promises to handle its messages. A window manager may cut off a client
    // that does not list the delete protocol instead of asking it to close.
    const std::array<xcb_atom_t, 2> protocols = {atom.WmDeleteWindow, atom.NetWmPing};
    display.SetProperty(window, atom.WmProtocols, XCB_ATOM_ATOM, 32, protocols.size(), protocols.data());

    std::array<std::uint32_t, SizeHintsWords> size{};
    // The US flags say the user chose the place and size, which window managers tend to respect
    // more than the program's own wish, given by the P flags.
    size[0] = d.UserPlaced ? USPosition | USSize : PPosition | PSize;
    // A negative coordinate keeps its bits: -1920 is sent as 0xFFFFF880, and the reader takes the
    // field as signed.
    size[1] = std::uint32_t(d.Bounds.Left);
    size[2] = std::uint32_t(d.Bounds.Top);
    size[3] = std::uint32_t(d.Bounds.Width());
    size[4] = std::uint32_t(d.Bounds.Height());
    if (d.FixedSize) {
        size[0] |= PMinSize | PMaxSize;
        // Equal minimum and maximum sizes leave no room for resizing. For a 300 by 120 window,
        // words 5 and 7 hold 300, words 6 and 8 hold 120.
        size[5] = size[7] = std::uint32_t(d.Bounds.Width());
        size[6] = size[8] = std::uint32_t(d.Bounds.Height());
    }
    display.SetProperty(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, size.size(), size.data());

    std::array<std::uint32_t, WmHintsWords> hints{};
    hints[0] = InputHint | StateHint;
    hints[1] = 1;  // takes keyboard focus
    hints[2] = NormalState;
    display.SetProperty(window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, hints.size(), hints.data());

    if (d.Undecorated) {
        // The flag marks the decorations word as valid, and the 0 in that word then asks for no
        // frame or title bar. Without the flag the 0 would be ignored.
        const std::array<std::uint32_t, MotifHintsWords> motif = {MotifHintsDecorations, 0, 0, 0, 0};
        display.SetProperty(window, atom.MotifWmHints, atom.MotifWmHints, 32, motif.size(), motif.data());
    }

    std::vector<std::uint32_t> icon;
    // Two words for width and height come before the pixels.
    icon.reserve(2 + std::size_t(shell::IconSize * shell::IconSize));
    icon.push_back(shell::IconSize);
    icon.push_back(shell::IconSize);
    // Rows run from top to bottom, each from left to right, as the property expects. The alpha
    // byte is set in each pixel, as one with alpha 0 would be transparent: 0x00336699 becomes
    // 0xFF336699.
    for (std::int32_t y = 0; y < shell::IconSize; ++y)
        for (std::int32_t x = 0; x < shell::IconSize; ++x) icon.push_back(OpaqueAlpha | shell::IconPixel(x, y));
    display.SetProperty(window, atom.NetWmIcon, XCB_ATOM_CARDINAL, 32, std::uint32_t(icon.size()), icon.data());
}

void KeepFullscreenOn(const Display& display, xcb_window_t window, std::uint32_t monitor) {
    // The monitors whose top, bottom, left and right edges bound the window.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = display.Atom().NetWmFullscreenMonitors;
    // Naming one monitor for all four edges keeps the window on that monitor alone.
    message.data.data32[0] = message.data.data32[1] = message.data.data32[2] = message.data.data32[3] = monitor;
    message.data.data32[4] = SourceApplication;
    // The event goes to the root window with the substructure masks because the window manager
    // listens there; the window it concerns is named inside the message.
    xcb_send_event(display.Connection(), 0, display.Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&message));
}

bool AnswerPing(const Display& display, const xcb_client_message_event_t& message) {
    const Atoms& atom = display.Atom();
    // The format is tested before data32 is read, since the data are 32-bit words only in that
    // format. A false result leaves the message to the caller.
    if (message.type != atom.WmProtocols || message.format != 32 || message.data.data32[0] != atom.NetWmPing)
        return false;
    // The answer is the same message, sent back to the root window.
    xcb_client_message_event_t answer = message;
    answer.response_type = XCB_CLIENT_MESSAGE;
    // Only the window field changes. The data words go back untouched, so the window manager can
    // match the answer to its ping.
    answer.window = display.Root();
    xcb_send_event(display.Connection(), 0, display.Root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&answer));
    return true;
}

bool IsDeleteRequest(const Display& display, const xcb_client_message_event_t& message) {
    const Atoms& atom = display.Atom();
    return message.type == atom.WmProtocols && message.format == 32 && message.data.data32[0] == atom.WmDeleteWindow;
}

}  // namespace x11
