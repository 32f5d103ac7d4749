#!/usr/bin/env python3
"""End-to-end cases of jumbrel on the wlroots desktops beyond sway: labwc,
phoc (Phosh's compositor) and cage (a kiosk), each headless, judged from
grim's screenshots and from the windows the taskbar's protocol
(wlr-foreign-toplevel) lists. One table of cases; each runs as its own
CTest test:
  run_wlroots_case.py --jumbrel PATH --out DIR [--faketime LIB] --xclient PATH CASE
  run_wlroots_case.py --list"""

import os
import signal
import sys
import time
from dataclasses import dataclass, field

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from case_main import Skip, missing_tool, run  # noqa: E402
from checks import Context, board_is_desktop, close, seed_walk, tile_text  # noqa: E402
from session import SETTLE, frozen_clock, wait_for  # noqa: E402
from wlroots_session import CageSession, LabwcSession, PhocSession  # noqa: E402

# What each desktop needs on PATH beyond grim: the compositor, and the tools
# its cases set it up and drive it with.
DESKTOP_TOOLS = {
    "labwc": ("labwc", "wlr-randr", "swaybg", "wlrctl", "wtype"),
    "phoc": ("phoc", "wlr-randr", "swaybg", "wlrctl", "wtype"),
    "cage": ("cage", "wlr-randr", "Xwayland"),
}
SESSIONS = {"labwc": LabwcSession, "phoc": PhocSession}


@dataclass
class Case:
    name: str
    desktop: str                # labwc, phoc or cage
    size: tuple = (1366, 770)   # the mode; neither side a multiple of 8: strips at the right and the bottom
    scale: float = 1
    dpi: int = 0                # the tile's text laid out for this density; 0: not judged
    checks: list = field(default_factory=list)
    close: str = "SIGTERM"

    @property
    def seen(self):
        return self.size


# -- checks -------------------------------------------------------------------

def toplevel_is_fullscreen_app(ctx):
    """The taskbar lists the window as the program's, app_id jumbrel and
    title Jumbrel, and fullscreen. (That it covers the whole output, without
    decorations, the board's check sees.)"""
    s = ctx.session
    assert s.toplevel_matches("app_id:jumbrel", "title:Jumbrel"), \
        "the taskbar lists no window of app_id jumbrel titled Jumbrel"
    wait_for(lambda: s.toplevel_matches("app_id:jumbrel", "state:fullscreen"), "the window is not fullscreen", 2)


# -- ways to end the program --------------------------------------------------

def alt_f4(ctx):
    """The desktop's own binding for closing the window in front, typed on a virtual keyboard of its own that lives
    a moment before the keys, so that the compositor has taken the new
    keyboard."""
    ctx.session.run("wtype", "-s", "300", "-M", "alt", "-k", "F4", "-m", "alt")


def taskbar_close(ctx):
    """The Close of a taskbar's menu: a request through wlr-foreign-toplevel.
    wlrctl 0.2.2 sends the request, then at times crashes (SIGSEGV) on the
    window's end: the end reaches it after it has freed what it knew of
    the window. Its crash says nothing of the program, whose end the case
    judges."""
    result = ctx.session.run("wlrctl", "toplevel", "close", "app_id:jumbrel", check=False)
    assert result.returncode in (0, -signal.SIGSEGV), \
        f"wlrctl failed with {result.returncode}: {result.stderr}"


CLOSE_ASKS = {"alt-f4": alt_f4, "taskbar-close": taskbar_close}

BOARD = [toplevel_is_fullscreen_app, board_is_desktop, seed_walk]

CASES = [
    Case("labwc_board_and_window", "labwc", checks=BOARD, close="alt-f4"),
    # A fractional scale whose logical size is whole, so that labwc maps the
    # surface 1:1; the tile's text laid out for 144 dpi.
    Case("labwc_output_scale_1_5", "labwc", size=(1374, 771), scale=1.5, dpi=144, checks=BOARD + [tile_text],
         close="taskbar-close"),
    Case("phoc_board_and_window", "phoc", checks=BOARD, close="taskbar-close"),
    # A phone's scale; phoc's own binding for closing a window is Alt+F4 too.
    Case("phoc_output_scale_2", "phoc", size=(1366, 770), scale=2, checks=BOARD, close="alt-f4"),
    # cage names no window to a taskbar, and shows each one over its whole
    # output: the board exact over the whole screen is how it tells.
    Case("cage_board_and_window", "cage", checks=[board_is_desktop, seed_walk], close="SIGTERM"),
]


def session_of(case, args, workdir):
    if case.desktop == "cage":
        assert args.xclient and os.path.exists(args.xclient), "the X client is not built"
        return CageSession(workdir, *case.size, args.xclient)
    return SESSIONS[case.desktop](workdir, *case.size, case.scale)


def run_case(case, args):
    workdir = os.path.join(args.out, case.name)
    if not (args.faketime and os.path.exists(args.faketime)):
        raise AssertionError("libfaketime is not installed")
    with session_of(case, args, workdir) as session:
        ctx = Context(session, case, args)
        ctx.take_desktop()
        session.start_program([args.jumbrel], frozen_clock(args.faketime))

        def shown():
            # The first board replaces the desktop the program captured.
            shot = session.screenshot_or_none()
            return shot is not None and shot.rows != ctx.desktop.rows
        wait_for(lambda: session.program.poll() is not None or shown(), "the program's window did not show", 10)
        assert session.program.poll() is None, f"jumbrel ended: {session.program_stderr()}"
        time.sleep(SETTLE)
        for check in case.checks:
            check(ctx)
        session.check_ending(close(ctx, case.close, CLOSE_ASKS), 0, "")


def installed_by_setup():
    """Whether scripts/setup-deps installs the desktops of these cases here:
    from Debian 13 on (testing and unstable name no VERSION_ID), not on
    Debian 12, which has no labwc and no wlrctl."""
    try:
        with open("/etc/os-release") as f:
            fields = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    except OSError:
        return False
    version = fields.get("VERSION_ID", "").strip('"')
    return fields.get("ID", "").strip('"') == "debian" and (not version or not version.isdigit() or int(version) >= 13)


def skip(name, args):
    """A case skips when its desktop is not installed: on Debian 12 for good,
    where setup-deps does not install it."""
    desktop = next(c.desktop for c in CASES if c.name == name)
    tool = missing_tool(DESKTOP_TOOLS[desktop])
    if tool is None:
        return None
    if installed_by_setup():
        return Skip(f"{tool} is not installed")
    return Skip(f"{tool} is not installed: scripts/setup-deps installs the {desktop} desktop from Debian 13 on",
                installable=False)


if __name__ == "__main__":
    run({c.name: (lambda args, case=c: run_case(case, args)) for c in CASES}, options=("--xclient",),
        tools=("grim",), skip=skip)
