#!/usr/bin/env python3
"""End-to-end cases of jumbrel started on Xwayland, the X server of a
headless sway: the program must not take Xwayland's root window for the
screen. With the compositor reachable it runs on Wayland and shows the
board of what sway shows; without, it says in its error box why it cannot.
  run_xwayland_case.py --jumbrel PATH --out DIR [--faketime LIB] CASE"""

import os
import re
import signal
import sys
import time
import types

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from case_main import run  # noqa: E402
from checks import Context, board_is_desktop, seed_walk, window_is_fullscreen_app  # noqa: E402
from session import EXIT_TIMEOUT, SETTLE, frozen_clock, wait_for  # noqa: E402
from sway_session import SwaySession  # noqa: E402

SIZE = (1366, 770)

XWAYLAND_MESSAGE = (
    "Cannot capture the screen: this X display is Xwayland, whose root window holds no picture of the "
    "Wayland desktop. Start jumbrel on the Wayland session itself: from a terminal of that session, or with "
    "WAYLAND_DISPLAY set to the session's socket (WAYLAND_DISPLAY=wayland-0 jumbrel).")


class XwaylandSession(SwaySession):
    """Headless sway with its Xwayland, whose display DISPLAY names."""

    XWAYLAND = "enable"

    def _start_compositor(self):
        super()._start_compositor()
        # sway hands its X display to what it starts.
        told = os.path.join(self.workdir, "x-display")
        self.swaymsg("exec", f"echo $DISPLAY > {told}.part && mv {told}.part {told}")
        wait_for(lambda: os.path.exists(told), "sway named no X display")
        with open(told) as f:
            display = f.read().strip()
        assert display.startswith(":"), f"sway's X display is {display!r}"
        self.env["DISPLAY"] = display

    def start_on_x(self, jumbrel, runtime, extra_env=None):
        """The program started as from an X11 terminal: DISPLAY only, no
        WAYLAND_DISPLAY, and `runtime` as its XDG_RUNTIME_DIR."""
        session_env = self.env
        self.env = {k: v for k, v in session_env.items() if k != "WAYLAND_DISPLAY"}
        self.env["XDG_RUNTIME_DIR"] = runtime
        try:
            self.start_program([jumbrel], extra_env)
        finally:
            self.env = session_env


def run_with_compositor(args):
    """XDG_RUNTIME_DIR holds sway's socket as the default one, wayland-0:
    the program runs on Wayland, fullscreen, with the exact board of what
    sway showed, and ends with 0 when sway closes it."""
    with XwaylandSession(os.path.join(args.out, "xwayland_with_compositor"), *SIZE) as session:
        socket = session.env["WAYLAND_DISPLAY"]
        if socket != "wayland-0":
            os.symlink(os.path.join(session.runtime, socket), os.path.join(session.runtime, "wayland-0"))
        ctx = Context(session, types.SimpleNamespace(seen=SIZE, logical=SIZE), args)
        ctx.take_desktop()
        assert args.faketime and os.path.exists(args.faketime), "libfaketime is not installed"
        session.start_on_x(args.jumbrel, session.runtime, frozen_clock(args.faketime))
        wait_for(lambda: session.program_window() is not None or session.program.poll() is not None,
                 "the program's window did not show", 10)
        assert session.program.poll() is None, f"jumbrel ended: {session.program_stderr()}"
        time.sleep(SETTLE)
        window_is_fullscreen_app(ctx)
        board_is_desktop(ctx)
        seed_walk(ctx)
        session.swaymsg("[app_id=jumbrel]", "kill")
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 0, f"exit code {code}, wanted 0; stderr: {session.program_stderr()}"
        assert session.program_stderr() == "", f"unexpected output on stderr: {session.program_stderr()}"


def run_without_compositor(args):
    """No Wayland compositor to reach (WAYLAND_DISPLAY unset, a runtime
    folder without sockets): the program does not capture Xwayland's root
    window. Its error box, an X11 window on sway, says why and what to do,
    before the main window shows; stderr names the cause. A close request
    while the box is open ends it with 0."""
    with XwaylandSession(os.path.join(args.out, "xwayland_without_compositor"), *SIZE) as session:
        empty = session._own_folder(os.path.join(session.workdir, "empty-runtime"))
        session.start_on_x(args.jumbrel, empty)

        def box():
            return [w for w in session.windows() if w.get("name") == "jumbrel"]
        wait_for(lambda: box() or session.program.poll() is not None, "the error box did not show", 10)
        assert session.program.poll() is None, f"jumbrel ended: {session.program_stderr()}"
        assert box()[0].get("shell") == "xwayland", f"the box is a {box()[0].get('shell')} window"
        assert not [w for w in session.windows() if w.get("name") == "Jumbrel"], \
            "the main window showed before the box went"
        time.sleep(SETTLE)
        session.screenshot("error_box")
        display = re.escape(session.env["DISPLAY"])
        cause = (rf'X11: display "{display}" is Xwayland \((the XWAYLAND extension|its RandR monitor XWAYLAND\d+)\) '
                 rf'and no Wayland compositor answers: WAYLAND_DISPLAY is not set and no Wayland compositor answers '
                 rf'at {re.escape(empty)}/wayland-0\n')
        wanted = re.compile(cause + re.escape(f"jumbrel: {XWAYLAND_MESSAGE}\n"))
        assert wanted.fullmatch(session.program_stderr()), f"stderr {session.program_stderr()!r}"
        session.program.send_signal(signal.SIGTERM)
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 0, f"exit code {code}, wanted 0; stderr: {session.program_stderr()}"


CASES = {
    "xwayland_with_compositor": run_with_compositor,
    "xwayland_without_compositor": run_without_compositor,
}

if __name__ == "__main__":
    run(CASES, tools=("sway", "grim", "swaymsg", "swaybg", "Xwayland"))
