#!/usr/bin/env python3
"""End-to-end cases of jumbrel on Wayland: the real program in its own
headless sway, judged from grim's screenshots and sway's window tree. One
table of cases; each runs as its own CTest test:
  run_sway_case.py --jumbrel PATH --out DIR [--faketime LIB] CASE
  run_sway_case.py --list"""

import contextlib
import os
import re
import shutil
import signal
import socket as socketlib
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_view import check_walk_rate  # noqa: E402
from case_main import Skip, run, runs_emulated  # noqa: E402
from failure_cases import Desk, failure_cases  # noqa: E402
from checks import Context, board_is_desktop, close, seed_walk, tile_text, window_is_fullscreen_app  # noqa: E402
from session import EXIT_TIMEOUT, SETTLE, as_user, frozen_clock, reachable_file, unprivileged_user, wait_for  # noqa: E402
from sway_session import WLR_PORTAL_FILE, SwaySession, seen_size  # noqa: E402
from weston_session import WestonSession  # noqa: E402

HIDDEN = 1.5   # how long the window stays in the scratchpad


@dataclass
class Case:
    name: str
    size: tuple = (1366, 770)   # the mode; neither side a multiple of 8: strips at the right and the bottom
    scale: float = 1            # sway's output scale
    transform: str = "normal"   # sway's output transform
    dpi: int = 0                # the tile's text laid out for this density; 0: not judged
    checks: list = field(default_factory=list)
    close: str = "swaymsg-kill"
    exit_code: int = 0
    portal: bool = False        # the capture through the desktop portal
    hidden: str = ""            # the compositor globals hidden from the program (HIDE_WAYLAND_GLOBALS)
    config: tuple = ()          # lines of sway's configuration for the case
    offered: str = ""           # a global the case needs the compositor to offer, and the program to know

    @property
    def seen(self):
        """The output as the user sees it, in physical pixels."""
        return seen_size(*self.size, self.transform)

    @property
    def logical(self):
        """The output in sway's logical units: the seen size over the scale."""
        return tuple(round(side / self.scale) for side in self.seen)


# -- checks -------------------------------------------------------------------

def portal_file_gone(ctx):
    """The portal's PNG of the screen does not stay on disk."""
    assert not os.path.exists(WLR_PORTAL_FILE), f"the portal's {WLR_PORTAL_FILE} is still there"


def walk_rate_and_hidden(ctx):
    """About 100 steps a second; the walk goes on while the window is in the
    scratchpad, and the first frame after shows the board as it is then."""
    first = ctx.steps("rate-1")
    time.sleep(2.0)
    second = ctx.steps("rate-2")
    check_walk_rate(first, second)

    s = ctx.session
    s.swaymsg("[app_id=jumbrel]", "move", "scratchpad")
    wait_for(lambda: s.screenshot().rows == ctx.desktop.rows, "the desktop did not show with the window hidden")
    time.sleep(HIDDEN)
    s.swaymsg("[app_id=jumbrel]", "scratchpad", "show")
    s.swaymsg("[app_id=jumbrel]", "fullscreen", "enable")
    wait_for(lambda: (s.program_window() or {}).get("fullscreen_mode") == 1, "the window did not come back fullscreen")
    time.sleep(SETTLE)
    check_walk_rate(second, ctx.steps("shown-again"), "the hidden time")


# -- ways to end the program --------------------------------------------------

CLOSE_ASKS = {"swaymsg-kill": lambda ctx: ctx.session.swaymsg("[app_id=jumbrel]", "kill")}
CLOSE_KILLS = {"kill-compositor": SwaySession.kill_compositor}


# sway keeps the window short of fullscreen, in the gaps around the output's edge.
WINDOWED_GAP = 128
WINDOWED_CONFIG = ("for_window [app_id=jumbrel] fullscreen disable", f"gaps outer {WINDOWED_GAP}")


def windowed_board_is_1_to_1(ctx):
    """A window sway keeps short of fullscreen shows the board one picture
    pixel on one screen pixel from its top left, as much of it as fits:
    every whole cell in the window is a piece of the desktop with its grid
    lines, pixel for pixel, or the hole; the grid line below the last whole
    row runs across the window."""
    window = ctx.session.program_window()
    assert window is not None, "sway lists no window of the program"
    assert window["fullscreen_mode"] == 0, "the window is fullscreen although sway's rule keeps it windowed"
    rect = window["rect"]
    output_w, output_h = ctx.case.logical
    assert (rect["x"], rect["y"], rect["width"], rect["height"]) == (
        WINDOWED_GAP, WINDOWED_GAP, output_w - 2 * WINDOWED_GAP, output_h - 2 * WINDOWED_GAP), f"window at {rect}"
    # Where the window lies on the screen, in screen pixels.
    left, top, width, height = (round(rect[k] * ctx.case.scale) for k in ("x", "y", "width", "height"))
    cols, rows = width // ctx.tile_w, height // ctx.tile_h
    for _ in range(5):   # a screenshot may fall between the two puts of one step
        shot = ctx.session.screenshot("windowed_board")
        shown = {}
        for row in range(rows):
            for col in range(cols):
                x, y = left + col * ctx.tile_w, top + row * ctx.tile_h
                key = b"".join(r[x * shot.bpp:(x + ctx.tile_w) * shot.bpp] for r in shot.rows[y:y + ctx.tile_h])
                shown[(col, row)] = ctx.pieces.get(key)
        unmatched = [cell for cell, piece in shown.items() if piece is None]
        pieces = [piece for piece in shown.values() if piece is not None]
        if len(unmatched) <= 1 and len(pieces) == len(set(pieces)):
            break
    else:
        raise AssertionError(f"cells {unmatched} of the window show no piece of the desktop 1:1 "
                             f"({len(pieces) - len(set(pieces))} pieces twice)")
    for (col, row) in unmatched:
        x, y = left + col * ctx.tile_w, top + row * ctx.tile_h
        assert shot.rgb(x + ctx.tile_w // 2, y + ctx.tile_h - 3) == (255, 0, 0), \
            f"cell {(col, row)} is neither a piece of the desktop nor the red hole tile"
    line = top + rows * ctx.tile_h
    if line < top + height:
        black = [x for x in range(left, left + width) if shot.rgb(x, line) == (0, 0, 0)]
        assert len(black) == width, f"the grid line at window row {rows * ctx.tile_h} is black at {len(black)} " \
                                    f"of {width} pixels"


# The standard capture protocol's manager; its output sources come along.
IMAGE_COPY = "ext_image_copy_capture_manager_v1"
# Both capture protocols, hidden where the portal is to take the picture.
CAPTURE_PROTOCOLS = f"zwlr_screencopy_manager_v1 {IMAGE_COPY}"


def built_with(args, interface):
    """Whether the program knows the Wayland interface: its name is in the binary."""
    with open(args.jumbrel, "rb") as program:
        return interface.encode() in program.read()


def check_offered(session, case, args):
    """Skips the case where the compositor does not offer the global it
    needs, or the program was built without it."""
    if not case.offered:
        return
    if case.offered not in session.wayland_globals():
        raise Skip(f"this sway offers no {case.offered} (wlroots 0.19 and later do)", installable=False)
    if not built_with(args, case.offered):
        raise Skip(f"jumbrel is built without {case.offered}: its wayland-protocols lacks the protocol",
                   installable=False)


def takes_image_copy(session, args):
    """Whether the program captures through ext-image-copy-capture here."""
    return IMAGE_COPY in session.wayland_globals() and built_with(args, IMAGE_COPY)


CASES = [
    Case("sway_board_and_window", checks=[window_is_fullscreen_app, board_is_desktop, seed_walk]),
    Case("sway_walk_rate_and_scratchpad", checks=[walk_rate_and_hidden], close="SIGTERM"),
    Case("sway_output_scale_2", size=(1922, 1082), scale=2,
         checks=[window_is_fullscreen_app, board_is_desktop, seed_walk], close="SIGINT"),
    # Fractional scales, which sway 1.7 announces rounded up to 2: sizes whose
    # logical size is whole, so that sway itself maps the surface 1:1. The
    # tile's text is judged where the font has a size of its own for the
    # density (120 and 144 dpi); above, its nearest size is the one of 144.
    Case("sway_output_scale_1_25", size=(1370, 770), scale=1.25, dpi=120,
         checks=[window_is_fullscreen_app, board_is_desktop, tile_text, seed_walk]),
    Case("sway_output_scale_1_5", size=(1374, 771), scale=1.5, dpi=144,
         checks=[window_is_fullscreen_app, board_is_desktop, tile_text, seed_walk]),
    Case("sway_output_scale_1_75", size=(1372, 770), scale=1.75,
         checks=[window_is_fullscreen_app, board_is_desktop, seed_walk]),
    *[Case(f"sway_output_transform_{t.replace('-', '_')}", transform=t,
           checks=[window_is_fullscreen_app, board_is_desktop, seed_walk])
      for t in ("90", "180", "270", "flipped", "flipped-90", "flipped-180", "flipped-270")],
    Case("sway_scale_1_5_turned_270", size=(1374, 771), scale=1.5, transform="270", dpi=144,
         checks=[window_is_fullscreen_app, board_is_desktop, tile_text, seed_walk]),
    Case("sway_portal_capture", portal=True, hidden=CAPTURE_PROTOCOLS,
         checks=[board_is_desktop, seed_walk, portal_file_gone]),
    # Each capture protocol in turn where sway offers both, the other hidden:
    # with no portal to fall back on, an exact board is the protocol's own.
    Case("sway_capture_image_copy", hidden="zwlr_screencopy_manager_v1", offered=IMAGE_COPY,
         checks=[window_is_fullscreen_app, board_is_desktop, seed_walk]),
    Case("sway_capture_image_copy_turned_90", transform="90", hidden="zwlr_screencopy_manager_v1",
         offered=IMAGE_COPY, checks=[window_is_fullscreen_app, board_is_desktop, seed_walk]),
    Case("sway_capture_screencopy_beside_image_copy", hidden=IMAGE_COPY, offered=IMAGE_COPY,
         checks=[window_is_fullscreen_app, board_is_desktop, seed_walk]),
    # What only costs a feature: no keyboard or pointer, no fractional scaling.
    Case("sway_optional_globals_hidden", hidden="wl_seat wp_viewporter wp_fractional_scale_manager_v1",
         checks=[window_is_fullscreen_app, board_is_desktop, seed_walk]),
    Case("sway_compositor_killed", checks=[window_is_fullscreen_app], close="kill-compositor", exit_code=1),
    Case("sway_windowed_in_gaps", size=(1024, 768), config=WINDOWED_CONFIG, checks=[windowed_board_is_1_to_1]),
    Case("sway_windowed_at_scale_1_5", size=(1374, 771), scale=1.5, config=WINDOWED_CONFIG,
         checks=[windowed_board_is_1_to_1]),
    Case("sway_windowed_at_scale_2", size=(1922, 1082), scale=2, config=WINDOWED_CONFIG,
         checks=[windowed_board_is_1_to_1]),
]


def run_case(case, args):
    workdir = os.path.join(args.out, case.name)
    env = {}
    if args.faketime and os.path.exists(args.faketime):
        env = frozen_clock(args.faketime)
    elif seed_walk in case.checks or walk_rate_and_hidden in case.checks:
        raise AssertionError("libfaketime is not installed")
    if case.portal:
        assert not os.path.exists(WLR_PORTAL_FILE), f"{WLR_PORTAL_FILE} is there before the test"
    if case.hidden:
        env.update(hiding_env(args, case.hidden, env))
    with SwaySession(workdir, *case.size, scale=case.scale, transform=case.transform, config=case.config) as session:
        check_offered(session, case, args)
        ctx = Context(session, case, args)
        ctx.take_desktop()
        if case.portal:
            session.start_portals()
        session.start_program([args.jumbrel], env)
        wait_for(lambda: session.program_window() is not None or session.program.poll() is not None,
                 "the program's window did not show", 10)
        assert session.program.poll() is None, f"jumbrel ended: {session.program_stderr()}"
        time.sleep(SETTLE)
        for check in case.checks:
            check(ctx)
        lost = rf'Wayland: lost the connection to display "{re.escape(session.env["WAYLAND_DISPLAY"])}"(: .+)?\n'
        session.check_ending(close(ctx, case.close, CLOSE_ASKS, CLOSE_KILLS), case.exit_code, lost)


def hiding_env(args, hidden, env=None):
    """The settings that hide the globals `hidden` names from the program."""
    assert args.hide_globals and os.path.exists(args.hide_globals), "the hiding library is not built"
    preload = " ".join(p for p in ((env or {}).get("LD_PRELOAD"), args.hide_globals) if p)
    return {"LD_PRELOAD": preload, "HIDE_WAYLAND_GLOBALS": hidden}


# The globals without which no window and no error box can be shown, and
# the one line the program ends with.
MISSING_GLOBALS = [
    ("wl_compositor", "Wayland: the compositor offers no wl_compositor\n"),
    ("wl_shm", "Wayland: the compositor offers no wl_shm\n"),
    ("xdg_wm_base", "Wayland: the compositor offers no xdg_wm_base\n"),
    # Too old to damage a buffer.
    ("wl_compositor@3", "Wayland: the compositor offers wl_compositor version 3, not version 4 or later\n"),
]


def run_required_globals_missing(args):
    """A compositor without one of the globals every window needs: one line
    on stderr naming it and exit code 1, at once, without a crash or a
    window, and without running on unseen."""
    with SwaySession(os.path.join(args.out, "sway_required_globals_missing"), 1024, 768) as session:
        for hidden, wanted in MISSING_GLOBALS:
            session.start_program([args.jumbrel], hiding_env(args, hidden))
            code = session.wait_exit(EXIT_TIMEOUT)
            stderr = session.program_stderr()
            assert (code, stderr) == (1, wanted), f"{hidden} hidden: exit code {code}, stderr {stderr!r}"


def press(session, key):
    # A virtual keyboard of its own that lives a moment before the key, so
    # that the program has taken the new keyboard when the key comes.
    session.run("wtype", "-s", "300", "-k", key)


class SwayDesk(Desk):
    """The failure cases on sway: the boxes and the main window found in
    sway's window tree, the keys typed on a virtual keyboard."""

    stderr_name = "Wayland"

    def session(self, args, name):
        return SwaySession(os.path.join(args.out, name), 1024, 768)

    def boxes(self, session):
        return session.error_boxes()

    def main_windows(self, session):
        return [w for w in session.windows() if w.get("name") == "Jumbrel"]

    def check_box(self, box):
        assert box["type"] == "floating_con", f"the box is {box['type']}, not a floating dialog"

    def dismiss(self, session, box, key):
        press(session, key)

    def close(self, session):
        session.swaymsg("[app_id=jumbrel]", "kill")


# A screen of 7680 x 4320: the capture takes 127 MiB, and a window buffer
# as much again, more than the program's address space leaves it.
BIG_SCREEN = (7680, 4320)
BIG_SCREEN_ADDRESS_SPACE = 200 * 1024 * 1024


def run_no_window_buffer(args):
    """The capture fits in memory but no buffer for the window does: the
    error box says the system is out of resources, stderr says which call
    failed, and once the box is dismissed the program ends with 1 instead
    of running on unseen."""
    if runs_emulated(args.jumbrel):
        raise Skip("under an emulator: the address-space cap of "
                   f"{BIG_SCREEN_ADDRESS_SPACE // (1024 * 1024)} MiB leaves no room for the emulator's own "
                   "code buffer", installable=False)
    with SwaySession(os.path.join(args.out, "sway_no_window_buffer"), *BIG_SCREEN) as session:
        program = reachable_file(session.user, args.jumbrel, os.path.join(session.workdir, "bin"))
        prlimit = shutil.which("prlimit")
        assert prlimit, "prlimit is not installed"
        session.start_program([prlimit, f"--as={BIG_SCREEN_ADDRESS_SPACE}", program])
        wait_for(lambda: session.error_boxes() or session.program.poll() is not None, "the error box did not show")
        assert session.program.poll() is None, f"jumbrel ended: {session.program_stderr()!r}"
        assert [w for w in session.windows() if w.get("name") == "Jumbrel"] == [], \
            "a main window showed although it has no buffer"
        press(session, "Return")
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 1, f"exit code {code}, wanted 1"
        wanted = ("Wayland: cannot make the window's buffer of 7680x4320: mmap: Cannot allocate memory\n"
                  "jumbrel: Out of system resources.\n")
        assert session.program_stderr() == wanted, f"stderr {session.program_stderr()!r}"


BOX_FACE = (192, 192, 192)


def box_face_shown(shot, width, height):
    """Whether the error box's grey face shows around the middle of the
    screen, where the box is centred: most of a 160 x 40 area in its middle."""
    area = [(x, y) for y in range(height // 2 - 20, height // 2 + 20, 2)
            for x in range(width // 2 - 80, width // 2 + 80, 2)]
    return sum(1 for x, y in area if shot.rgb(x, y) == BOX_FACE) > len(area) // 2


# A file-size limit below one screen's buffer: 3 MiB at 1024 x 768.
FILE_SIZE_LIMIT = 1000000


def run_file_size_limit(args):
    """Under a file-size limit smaller than one screen buffer, making a
    buffer's memory longer fails instead of ending the program by SIGXFSZ:
    the capture's buffer and then the window's. Each error box says the
    system is out of resources, stderr says which call failed, and once the
    boxes are dismissed the program ends with 1."""
    with SwaySession(os.path.join(args.out, "sway_file_size_limit"), 1024, 768) as session:
        program = reachable_file(session.user, args.jumbrel, os.path.join(session.workdir, "bin"))
        prlimit = shutil.which("prlimit")
        assert prlimit, "prlimit is not installed"
        session.start_program([prlimit, f"--fsize={FILE_SIZE_LIMIT}", program])
        wait_for(lambda: session.error_boxes() or session.program.poll() is not None, "the error box did not show")
        assert session.program.poll() is None, \
            f"jumbrel ended with {session.program.returncode}: {session.program_stderr()!r}"
        for shown in (1, 2):   # the capture's box, then the window's
            wait_for(lambda: session.program_stderr().count("jumbrel: ") == shown and session.error_boxes()
                     and box_face_shown(session.screenshot(f"error_box_{shown}"), 1024, 768),
                     f"error box {shown} did not show")
            press(session, "Return")
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 1, f"exit code {code}, wanted 1"
        # Where the program captures through ext-image-copy-capture, that fails first.
        image_copy = ("Wayland: ext-image-copy-capture failed: cannot make a buffer of 1024x768: ftruncate: File too "
                      "large\n" if takes_image_copy(session, args) else "")
        wanted = (image_copy +
                  "Wayland: wlr-screencopy failed: cannot make a buffer of 1024x768: ftruncate: File too large\n"
                  "Wayland: cannot connect to the session bus: No such file or directory\n"
                  "jumbrel: Out of system resources.\n"
                  "Wayland: cannot make the window's buffer of 1024x768: ftruncate: File too large\n"
                  "jumbrel: Out of system resources.\n")
        assert session.program_stderr() == wanted, f"stderr {session.program_stderr()!r}"


NO_CAPTURE_MESSAGE = (
    "Cannot capture the screen: this Wayland desktop offers no screen capture protocol (wlr-screencopy) "
    "and no screenshot portal (org.freedesktop.portal.Screenshot). Install xdg-desktop-portal with the "
    "portal of your desktop (xdg-desktop-portal-gnome, xdg-desktop-portal-kde or xdg-desktop-portal-wlr), "
    "or start jumbrel in a desktop that offers wlr-screencopy.")


def run_no_capture_path(args):
    """A compositor with no capture protocol and no portal: the error box
    says what is missing and how to fix it, before the main window shows;
    once it is dismissed by a close, the program ends with 0."""
    with WestonSession(os.path.join(args.out, "weston_no_capture_path"), 1024, 768) as session:
        session.start_program([args.jumbrel])
        # The session has no bus: that is the cause on stderr, then the box's text.
        wanted = ("Wayland: cannot connect to the session bus: No such file or directory\n"
                  f"jumbrel: {NO_CAPTURE_MESSAGE}\n")
        wait_for(lambda: session.program_stderr() == wanted or session.program.poll() is not None,
                 f"stderr {session.program_stderr()!r}, wanted {wanted!r}")
        assert session.program.poll() is None, f"jumbrel ended: {session.program_stderr()!r}"
        wait_for(lambda: ("jumbrel", "jumbrel") in session.toplevels(), "the error box did not show")
        assert ("Jumbrel", "jumbrel") not in session.toplevels(), "the main window showed before the box went"
        session.program.send_signal(signal.SIGTERM)
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 0, f"exit code {code}, wanted 0"
        assert session.program_stderr() == wanted, f"stderr {session.program_stderr()!r}"


def run_portal_close_signal(args):
    """SIGINT while the portal has not answered yet: the program ends at once
    with 0, as after any close request, closes its request and shows nothing."""
    assert args.fake_portal and os.path.exists(args.fake_portal), "the fake portal is not built"
    with SwaySession(os.path.join(args.out, "sway_portal_close_signal"), 1024, 768) as session:
        session.start_fake_portal(args.fake_portal, "never")
        session.start_program([args.jumbrel], hiding_env(args, CAPTURE_PROTOCOLS))
        wait_for(lambda: "call" in session.fake_portal_events() or session.program.poll() is not None,
                 "the program did not ask the portal", 10)
        assert session.program.poll() is None, f"jumbrel ended: {session.program_stderr()}"
        session.program.send_signal(signal.SIGINT)
        # Well within the portal's deadline of 10 s.
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 0, f"exit code {code}, wanted 0; stderr: {session.program_stderr()}"
        assert session.program_stderr() == "", f"unexpected output on stderr: {session.program_stderr()}"
        assert "close" in session.fake_portal_events(), "the portal's request was left open"


def run_file_descriptor_limit(args):
    """So few file descriptors that the program runs out of them on a
    compositor that is fine: its line says so and blames no display, exit
    code 1. (libwayland names the call that failed on lines of its own.)"""
    with SwaySession(os.path.join(args.out, "sway_file_descriptor_limit"), 1024, 768) as session:
        program = reachable_file(session.user, args.jumbrel, os.path.join(session.workdir, "bin"))
        prlimit = shutil.which("prlimit")
        assert prlimit, "prlimit is not installed"
        session.start_program([prlimit, "--nofile=7", program])
        code = session.wait_exit(EXIT_TIMEOUT)
        stderr = session.program_stderr()
        assert code == 1, f"exit code {code}, wanted 1; stderr: {stderr}"
        lines = stderr.splitlines()
        wanted = "Wayland: the program ran out of file descriptors (it may have 7 open: ulimit -n)"
        assert lines and lines[-1] == wanted, f"stderr {stderr!r}, wanted it to end with {wanted!r}"
        assert all(line.startswith("Wayland: ") is (line is lines[-1]) for line in lines), \
            f"more than one line of the program's own in {stderr!r}"
        # The display was fine all along: without the limit the program runs on it.
        session.start_program([args.jumbrel])
        wait_for(lambda: session.program_window() is not None or session.program.poll() is not None,
                 "the program's window did not show", 10)
        session.program.send_signal(signal.SIGTERM)
        session.check_ending(session.wait_exit(EXIT_TIMEOUT), 0, "")


CONNECT_TIME = 10.0  # how long the program waits for a compositor to answer its connection


@contextlib.contextmanager
def silent_compositor(user):
    """A Wayland socket that accepts every connection and never answers, in
    a runtime folder of the user's; its folder and the socket's name."""
    runtime = tempfile.mkdtemp(prefix="jumbrel-silent-")
    listener = socketlib.socket(socketlib.AF_UNIX, socketlib.SOCK_STREAM)
    taken = []
    stop = threading.Event()

    def accept():
        listener.settimeout(0.1)
        while not stop.is_set():
            with contextlib.suppress(socketlib.timeout):
                taken.append(listener.accept()[0])

    try:
        listener.bind(os.path.join(runtime, "wayland-silent"))
        listener.listen(8)
        if user is not None:
            for path in (runtime, os.path.join(runtime, "wayland-silent")):
                os.chown(path, *user)
        os.chmod(runtime, 0o700)
        acceptor = threading.Thread(target=accept)
        acceptor.start()
        try:
            yield runtime, "wayland-silent"
        finally:
            stop.set()
            acceptor.join()
    finally:
        for connection in taken:
            connection.close()
        listener.close()
        shutil.rmtree(runtime, ignore_errors=True)


def run_silent_compositor(args):
    """A compositor's socket that takes the connection and never answers: a
    close signal ends the program with 0 while it waits; otherwise it ends
    with 1 once the connection's deadline passed, one line naming the display."""
    user = unprivileged_user()
    workdir = os.path.join(args.out, "wayland_silent_compositor")
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    program = reachable_file(user, args.jumbrel, os.path.join(workdir, "bin"))
    with silent_compositor(user) as (runtime, name):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_SOCKET", "LD_PRELOAD")}
        env.update(XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=name)

        def start():
            return subprocess.Popen(as_user(user, [program]), env=env, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, text=True)

        program_run = start()
        time.sleep(1.0)
        assert program_run.poll() is None, f"jumbrel ended early: {program_run.communicate()[1]!r}"
        program_run.send_signal(signal.SIGTERM)
        try:
            _, stderr = program_run.communicate(timeout=EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            program_run.kill()
            raise AssertionError("SIGTERM did not end jumbrel while it connected") from None
        assert (program_run.returncode, stderr) == (0, ""), f"exit code {program_run.returncode}, stderr {stderr!r}"

        started = time.monotonic()
        program_run = start()
        try:
            _, stderr = program_run.communicate(timeout=CONNECT_TIME + EXIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            program_run.kill()
            raise AssertionError(f"jumbrel still waits {CONNECT_TIME + EXIT_TIMEOUT} s on") from None
        waited = time.monotonic() - started
        assert waited >= CONNECT_TIME - 0.1, f"jumbrel gave up after {waited:.1f} s, before the deadline"
        wanted = f'Wayland: display "{name}" did not answer\n'
        assert (program_run.returncode, stderr) == (1, wanted), \
            f"exit code {program_run.returncode}, stderr {stderr!r}, wanted 1 and {wanted!r}"


SPECIAL_CASES = {
    "sway_file_descriptor_limit": run_file_descriptor_limit,
    "wayland_silent_compositor": run_silent_compositor,
    "sway_required_globals_missing": run_required_globals_missing,
    "sway_portal_close_signal": run_portal_close_signal,
    "sway_no_window_buffer": run_no_window_buffer,
    "sway_file_size_limit": run_file_size_limit,
    "weston_no_capture_path": run_no_capture_path,
    **failure_cases(SwayDesk(), "sway_"),
}


# The tools of the sway cases and of weston's.
TOOLS = ("sway", "grim", "swaymsg", "swaybg", "wtype", "weston", "weston-debug")


def case_functions():
    """Each case's name and the function that runs it."""
    cases = {c.name: (lambda args, case=c: run_case(case, args)) for c in CASES}
    cases.update(SPECIAL_CASES)
    return cases


if __name__ == "__main__":
    run(case_functions(), options=("--refuse-timers", "--hide-globals", "--fake-portal"),
        tools=lambda name: () if name == "wayland_silent_compositor" else TOOLS)
