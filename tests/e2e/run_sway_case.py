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
import sys
import tempfile
import time
from dataclasses import dataclass, field

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_view import (STEPS_PER_SECOND, check_walk_rate, desktop_pieces, read_consistent_board,  # noqa: E402
                        steps_taken, strip_faults, tile_size)
from case_main import Skip, run, runs_emulated  # noqa: E402
from run_x11_case import tile_text  # noqa: E402
from session import frozen_clock, reachable_file, wait_for  # noqa: E402
from sway_session import SwaySession, seen_size  # noqa: E402
from weston_session import WestonSession  # noqa: E402

SETTLE = 0.3
HIDDEN = 1.5
EXIT_TIMEOUT = 5.0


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

    @property
    def seen(self):
        """The output as the user sees it, in physical pixels."""
        return seen_size(*self.size, self.transform)

    @property
    def logical(self):
        """The output in sway's logical units: the seen size over the scale."""
        return tuple(round(side / self.scale) for side in self.seen)


class Context:
    def __init__(self, session, case):
        self.session, self.case = session, case
        self.tile_w, self.tile_h = tile_size(*case.seen)
        self.desktop = None
        self.pieces = None
        self.edge = 0  # outermost columns and rows of the screen the strips' check leaves out

    def observe(self, name=None):
        return read_consistent_board(lambda: self.session.screenshot(name), self.pieces, self.tile_w, self.tile_h)

    def strips_of(self, shot):
        """The screenshot whose strips the desktop's must be."""
        return shot

    def steps(self, name):
        """How far along the seed's walk the board is, and when it was seen."""
        _, reading, taken = self.observe(name)
        elapsed = taken - self.session.program_started
        n = steps_taken(reading, 0, int(elapsed * STEPS_PER_SECOND * 2) + 200)
        assert n is not None, "the board is not the walk of seed 0 (first hole (0, 0))"
        return n, taken


# -- checks -------------------------------------------------------------------

def window_is_fullscreen_app(ctx):
    """The taskbar's name for it: app_id jumbrel, title Jumbrel; fullscreen
    over the whole output, without decorations."""
    window = ctx.session.program_window()
    assert window is not None, "sway lists no window of the program"
    assert window["app_id"] == "jumbrel", f"app_id {window['app_id']!r}"
    assert window["name"] == "Jumbrel", f"title {window['name']!r}"
    assert window["fullscreen_mode"] == 1, "the window is not fullscreen"
    width, height = ctx.case.logical
    logical = {"x": 0, "y": 0, "width": width, "height": height}
    assert window["rect"] == logical, f"window at {window['rect']}, output {logical}"
    assert window.get("shell") == "xdg_shell", f"shell {window.get('shell')}"


def board_is_desktop(ctx):
    """Every cell but the hole is a piece of the captured desktop with its grid
    lines, pixel for pixel at the output's scale; the strips keep the desktop."""
    shot, reading, _ = ctx.observe("board")
    assert (shot.width, shot.height) == ctx.case.seen, f"screenshot {shot.width}x{shot.height}"
    faults = strip_faults(ctx.strips_of(shot), ctx.desktop, ctx.tile_w, ctx.tile_h, ctx.edge)
    assert not faults, f"rows {faults[:10]} of the strips differ from the desktop"
    left, top = reading.hole[0] * ctx.tile_w, reading.hole[1] * ctx.tile_h
    right, bottom = left + ctx.tile_w - 1, top + ctx.tile_h - 1
    for x, y in ((left, top), (right, top), (left, bottom), (right, bottom)):
        assert shot.rgb(x, y) == (0, 0, 0), f"the hole tile's frame at {(x, y)} is {shot.rgb(x, y)}"
    assert shot.rgb(left + ctx.tile_w // 2, bottom - 2) == (255, 0, 0), "the hole tile is not red"
    navy = sum(1 for y in range(top, top + 45) for x in range(left, left + 60)
               if shot.rgb(x, y)[2] >= 120 and shot.rgb(x, y)[0] == 0)
    assert navy > 20, "the hole tile carries no navy text"


# Where the wlr portal writes every screenshot: out.png in the temporary folder.
WLR_PORTAL_FILE = os.path.join(tempfile.gettempdir(), "out.png")


def portal_file_gone(ctx):
    """The portal's PNG of the screen does not stay on disk."""
    assert not os.path.exists(WLR_PORTAL_FILE), f"the portal's {WLR_PORTAL_FILE} is still there"


def seed_walk(ctx):
    n, _ = ctx.steps("walk")
    assert n > 0, "the walk has not started"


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

def close(ctx, how):
    s = ctx.session
    if how.startswith("SIG"):
        s.program.send_signal(getattr(signal, how))
    elif how == "swaymsg-kill":
        s.swaymsg("[app_id=jumbrel]", "kill")
    elif how == "kill-compositor":
        return s.wait_exit_after(s.kill_compositor, EXIT_TIMEOUT)
    else:
        raise ValueError(how)
    return s.wait_exit(EXIT_TIMEOUT)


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
    Case("sway_portal_capture", portal=True, hidden="zwlr_screencopy_manager_v1",
         checks=[board_is_desktop, seed_walk, portal_file_gone]),
    # What only costs a feature: no keyboard or pointer, no fractional scaling.
    Case("sway_optional_globals_hidden", hidden="wl_seat wp_viewporter wp_fractional_scale_manager_v1",
         checks=[window_is_fullscreen_app, board_is_desktop, seed_walk]),
    Case("sway_compositor_killed", checks=[window_is_fullscreen_app], close="kill-compositor", exit_code=1),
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
    with SwaySession(workdir, *case.size, scale=case.scale, transform=case.transform) as session:
        ctx = Context(session, case)
        ctx.desktop = session.screenshot("desktop")
        ctx.pieces = desktop_pieces(ctx.desktop, ctx.tile_w, ctx.tile_h)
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
        session.check_ending(close(ctx, case.close), case.exit_code, lost)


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


def boxes(session):
    """The error boxes that show: the program's windows titled with its name."""
    return [w for w in session.windows() if w.get("pid") == session.program.pid and w.get("name") == "jumbrel"]


def press(session, key):
    # A virtual keyboard of its own that lives a moment before the key, so
    # that the program has taken the new keyboard when the key comes.
    session.run("wtype", "-s", "300", "-k", key)


@contextlib.contextmanager
def refused_timer(args, name, refused_call):
    """The program with a timer the system refuses, through a preloaded
    timerfd_create that fails on the chosen call."""
    assert args.refuse_timers and os.path.exists(args.refuse_timers), "the timer-refusing library is not built"
    with SwaySession(os.path.join(args.out, name), 1024, 768) as session:
        session.start_program([args.jumbrel], {"LD_PRELOAD": args.refuse_timers,
                                               "REFUSE_TIMERFD_CALLS": str(refused_call)})
        yield session


def run_load_failure(args):
    """No timer while the form loads: the error box names the component and
    property, Enter dismisses it, and the program ends with 1 without ever
    showing its main window."""
    with refused_timer(args, "sway_load_failure_error_box", 1) as session:
        wait_for(lambda: boxes(session), "the error box did not show")
        session.screenshot("error_box")
        box = boxes(session)[0]
        assert box["type"] == "floating_con", f"the box is {box['type']}, not a floating dialog"
        assert [w for w in session.windows() if w.get("name") == "Jumbrel"] == [], \
            "the main window showed although the form never loaded"
        press(session, "Return")
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 1, f"exit code {code}, wanted 1"
        wanted = ("Wayland: cannot create a timer: Too many open files\n"
                  "jumbrel: Error reading Timer1.OnTimer: Not enough timers available.\n")
        assert session.program_stderr() == wanted, f"stderr {session.program_stderr()!r}"


def run_tick_timer_refused(args):
    """No 10 ms timer: one error box over the first board; Escape dismisses
    it, the board then stands still, and a close still ends with 0."""
    with refused_timer(args, "sway_tick_timer_refused", 2) as session:
        wait_for(lambda: boxes(session), "the error box did not show")

        def grid_behind_box():
            shot = session.screenshot("error_box_over_board")
            return all(shot.rgb(x, y) == (0, 0, 0) for x, y in ((128, 5), (5, 96), (896, 700)))
        wait_for(grid_behind_box, "the first board is not shown behind the error box")
        press(session, "Escape")
        wait_for(lambda: not boxes(session), "the error box stayed open")
        time.sleep(SETTLE)
        before = session.screenshot("still_board")
        time.sleep(0.5)
        assert session.screenshot().rows == before.rows, "the board moved although no timer drives it"
        session.swaymsg("[app_id=jumbrel]", "kill")
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 0, f"exit code {code}, wanted 0"
        wanted = "Wayland: cannot create a timer: Too many open files\njumbrel: Not enough timers available.\n"
        assert session.program_stderr() == wanted, f"stderr {session.program_stderr()!r}"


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
        wait_for(lambda: boxes(session) or session.program.poll() is not None, "the error box did not show")
        assert session.program.poll() is None, f"jumbrel ended: {session.program_stderr()!r}"
        assert [w for w in session.windows() if w.get("name") == "Jumbrel"] == [], \
            "a main window showed although it has no buffer"
        press(session, "Return")
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 1, f"exit code {code}, wanted 1"
        wanted = ("Wayland: cannot make the window's buffer of 7680x4320: mmap: Cannot allocate memory\n"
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
        session.start_program([args.jumbrel], hiding_env(args, "zwlr_screencopy_manager_v1"))
        wait_for(lambda: "call" in session.fake_portal_events() or session.program.poll() is not None,
                 "the program did not ask the portal", 10)
        assert session.program.poll() is None, f"jumbrel ended: {session.program_stderr()}"
        session.program.send_signal(signal.SIGINT)
        # Well within the portal's deadline of 10 s.
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 0, f"exit code {code}, wanted 0; stderr: {session.program_stderr()}"
        assert session.program_stderr() == "", f"unexpected output on stderr: {session.program_stderr()}"
        assert "close" in session.fake_portal_events(), "the portal's request was left open"


def run_box_with_stderr_closed(args):
    """Started with stderr closed, the program's stderr line does not reach
    the compositor's socket in its place: the box of a form that cannot load
    still shows, and Enter ends the program with 1."""
    assert args.refuse_timers and os.path.exists(args.refuse_timers), "the timer-refusing library is not built"
    with SwaySession(os.path.join(args.out, "sway_error_box_stderr_closed"), 1024, 768) as session:
        program = reachable_file(session.user, args.jumbrel, os.path.join(session.workdir, "bin"))
        session.start_program(["/bin/sh", "-c", 'exec "$0" 2>&-', program],
                              {"LD_PRELOAD": args.refuse_timers, "REFUSE_TIMERFD_CALLS": "1"})
        wait_for(lambda: boxes(session) or session.program.poll() is not None, "the error box did not show")
        assert session.program.poll() is None, f"jumbrel ended with {session.program.returncode}"
        press(session, "Return")
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 1, f"exit code {code}, wanted 1"


SPECIAL_CASES = {
    "sway_required_globals_missing": run_required_globals_missing,
    "sway_portal_close_signal": run_portal_close_signal,
    "sway_no_window_buffer": run_no_window_buffer,
    "weston_no_capture_path": run_no_capture_path,
    "sway_load_failure_error_box": run_load_failure,
    "sway_tick_timer_refused": run_tick_timer_refused,
    "sway_error_box_stderr_closed": run_box_with_stderr_closed,
}


# The tools of the sway cases and of weston's.
TOOLS = ("sway", "grim", "swaymsg", "swaybg", "wtype", "weston", "weston-debug")


def case_functions():
    """Each case's name and the function that runs it."""
    cases = {c.name: (lambda args, case=c: run_case(case, args)) for c in CASES}
    cases.update(SPECIAL_CASES)
    return cases


if __name__ == "__main__":
    run(case_functions(), options=("--refuse-timers", "--hide-globals", "--fake-portal"), tools=TOOLS)
