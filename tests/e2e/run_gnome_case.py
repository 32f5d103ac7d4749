#!/usr/bin/env python3
"""End to end on GNOME: the real program in a headless gnome-shell, which
offers no capture protocol, so the picture comes through GNOME's own desktop
portal. The shell needs a system bus and no logind: the case runs in a
private mount namespace of its own (gnome_session.py says what is in it).
One table of cases: the monitors mutter makes, each at its scale and turned
as given, side by side from the left; the first is the primary one.
  run_gnome_case.py --jumbrel PATH --out DIR [--faketime LIB] CASE
  run_gnome_case.py --list"""

import os
import signal
import subprocess
import sys
import time
from dataclasses import dataclass

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_view import GRID, STEPS_PER_SECOND, cell_block, tile_size, walk, with_grid_lines  # noqa: E402
from case_main import Skip, run  # noqa: E402
from gnome_session import GnomeSession, Monitor  # noqa: E402
from images import cropped  # noqa: E402
from session import EXIT_TIMEOUT, frozen_clock, wait_for  # noqa: E402

ESCAPE = 0xFF1B
IN_NAMESPACE = "JUMBREL_GNOME_CASE_NAMESPACE"


@dataclass
class Case:
    name: str
    monitors: tuple = (Monitor(1024, 768),)

    @property
    def primary(self):
        return self.monitors[0].seen


CASES = [
    Case("gnome_portal_capture"),
    # mutter offers scale 2 only where the logical size keeps 800 x 480.
    Case("gnome_scale_2", (Monitor(1920, 1080, 2),)),
    Case("gnome_two_monitors", (Monitor(1920, 1080, 2), Monitor(1024, 768))),
    # A portrait monitor: the board stands upright, 768 wide and 1024 high.
    Case("gnome_rotated", (Monitor(1024, 768, transform=1),)),
    # The turned one left of one that is not: the picture is 1792 x 1024.
    Case("gnome_rotated_beside", (Monitor(1024, 768, transform=1), Monitor(1024, 768))),
]


def grid_covers_screen(shot, tile_w, tile_h):
    """The grid lines run across the whole screen: nothing of the top bar or
    of the shell's overview lies over the window."""
    width, height = shot.width, shot.height
    rows = [y for y in range(0, height, tile_h) if y < GRID * tile_h]
    cols = [x for x in range(0, width, tile_w) if x < GRID * tile_w]
    for y in rows:
        bad = [x for x in range(width) if shot.rgb(x, y) != (0, 0, 0)]
        assert not bad, f"the grid line at y={y} is not black at x={bad[:5]}"
    for x in cols:
        bad = [y for y in range(height) if shot.rgb(x, y) != (0, 0, 0)]
        assert not bad, f"the grid line at x={x} is not black at y={bad[:5]}"


def steps_from_tile(shot, desktop, tile_w, tile_h, limit):
    """The step of seed 0's walk the screenshot shows: every cell but the
    hole shows the desktop's cell the walk puts there (cells that look alike
    may stand in for each other), and the hole shows the tile. None if no
    step up to `limit` does."""
    pieces = {}
    shown = {}
    for row in range(GRID):
        for col in range(GRID):
            pieces[(col, row)] = with_grid_lines(cell_block(desktop, col, row, tile_w, tile_h), desktop.bpp)
            shown[(col, row)] = b"".join(cell_block(shot, col, row, tile_w, tile_h))
    left_top = lambda pos: (pos[0] * tile_w + tile_w // 2, pos[1] * tile_h + tile_h - 3)  # noqa: E731
    for n, (cells, hole) in zip(range(limit), walk(0)):
        if shot.rgb(*left_top(hole)) != (255, 0, 0):
            continue
        if all(shown[pos] == pieces[piece] for pos, piece in cells.items() if piece is not None):
            return n
    return None


def run_case(case, args):
    width, height = case.primary
    tile_w, tile_h = tile_size(width, height)
    if not (args.faketime and os.path.exists(args.faketime)):
        raise AssertionError("libfaketime is not installed")
    env = frozen_clock(args.faketime)
    with GnomeSession(os.path.join(args.out, case.name), case.monitors) as session:
        # GNOME starts in its overview: that is the picture to expect. Its
        # clock must not turn to the next minute between the two pictures.
        wait_for(lambda: time.localtime().tm_sec < 45, "", 20)
        desktop = cropped(session.screenshot("desktop"), width, height)
        session.start_program([args.jumbrel], env)
        time.sleep(2.0)
        assert session.program.poll() is None, f"jumbrel ended: {session.program_stderr()}"
        session.press(ESCAPE)  # out of the overview, as the user would

        def observe(name):
            shot = cropped(session.screenshot(name), width, height)
            elapsed = time.monotonic() - session.program_started
            return shot, steps_from_tile(shot, desktop, tile_w, tile_h, int(elapsed * STEPS_PER_SECOND * 2) + 200)
        shown = []
        # A busy machine may take a while to leave the overview and show the window.
        wait_for(lambda: shown.append(observe("board")) or shown[-1][1] is not None,
                 "the board is not the overview cut into cells along seed 0's walk", 20)
        shot, n1 = shown[-1]
        grid_covers_screen(shot, tile_w, tile_h)
        time.sleep(1.0)
        _, n2 = observe("later")
        assert n2 is not None and n2 > n1, f"the walk did not go on: step {n1}, then {n2}"
        left = session.screenshots_left()
        assert not left, f"the portal's pictures stayed on disk: {left}"
        session.program.send_signal(signal.SIGTERM)
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 0, f"exit code {code}, wanted 0; stderr: {session.program_stderr()}"
        assert session.program_stderr() == "", f"stderr: {session.program_stderr()!r}"


def cannot_run(name, args):
    """GNOME's portal is installed apart from the shell; the private system
    bus and the mount namespace need root."""
    if not os.path.exists("/usr/libexec/xdg-desktop-portal-gnome"):
        return Skip("xdg-desktop-portal-gnome is not installed")
    if os.getuid() != 0:
        return Skip("the private system bus needs root", installable=False)
    return None


def in_namespace(name, args):
    """The case run again in a mount namespace of its own, unless it is in one."""
    if os.environ.get(IN_NAMESPACE) == "1":
        return None
    env = dict(os.environ, **{IN_NAMESPACE: "1"})
    return subprocess.run(["unshare", "-m", "--propagation", "private", sys.executable] + sys.argv,
                          env=env).returncode


if __name__ == "__main__":
    run({c.name: (lambda args, case=c: run_case(case, args)) for c in CASES},
        tools=("gnome-shell", "gjs", "gdbus", "dbus-daemon", "convert", "unshare"), skip=cannot_run,
        enter=in_namespace)
