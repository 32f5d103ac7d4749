#!/usr/bin/env python3
"""End-to-end cases of jumbrel on Wayland whose outputs change while it
runs, or are more than one: the real program in its own headless sway,
judged from grim's screenshots of one output and sway's window tree. The
picture is taken once; after every change the window covers its output,
the board stays 1:1 from the top left and the rest shows the form's
background, never scaled.
  run_sway_output_case.py --jumbrel PATH --out DIR [--faketime LIB] CASE
  run_sway_output_case.py --list"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_view import (GRID, STEPS_PER_SECOND, BoardReading, cell_block, desktop_pieces,  # noqa: E402
                        read_consistent_board, steps_taken, strip_faults, tile_size)
from case_main import run  # noqa: E402
from images import cropped  # noqa: E402
from session import EXIT_TIMEOUT, frozen_clock, wait_for  # noqa: E402
from sway_session import SwaySession  # noqa: E402

CHANGE_TIMEOUT = 5.0
FORM_BACKGROUND = (240, 240, 240)
PRIMARY = "HEADLESS-1"


class Board:
    """The board the program showed first: the primary output's desktop at
    the size it was captured, cut into cells."""

    def __init__(self, session, desktop):
        self.session, self.desktop = session, desktop
        self.width, self.height = desktop.width, desktop.height
        self.tile_w, self.tile_h = tile_size(self.width, self.height)
        self.pieces = desktop_pieces(desktop, self.tile_w, self.tile_h)

    def faults(self, shot):
        """What is wrong with a screenshot of the window's output: '' when the
        board lies 1:1 at its top left, the strips keep the desktop, every cell
        is a piece of it but the hole, and the rest is the form's background.
        Where the output is smaller, the cells it shows whole are judged."""
        width, height = min(shot.width, self.width), min(shot.height, self.height)
        if (width, height) == (self.width, self.height):
            part = cropped(shot, width, height)
            reading = BoardReading(part, self.pieces, self.tile_w, self.tile_h)
            if not reading.consistent():
                return (f"cells {reading.unmatched} of the board match no piece of the desktop, "
                        f"{reading.duplicates} pieces show twice")
            faults = strip_faults(part, self.desktop, self.tile_w, self.tile_h)
            if faults:
                return f"rows {faults[:10]} of the strips differ from the desktop"
        else:
            cols, rows = min(GRID, width // self.tile_w), min(GRID, height // self.tile_h)
            unmatched = [(c, r) for r in range(rows) for c in range(cols)
                         if b"".join(cell_block(shot, c, r, self.tile_w, self.tile_h)) not in self.pieces]
            if len(unmatched) > 1:
                return f"cells {unmatched} of the board's top left match no piece of the desktop"
        background = bytes(FORM_BACKGROUND)
        for y in range(shot.height):
            row = shot.rows[y]
            beyond = row[self.width * 3:] if y < self.height else row
            if beyond != background * (len(beyond) // 3):
                return f"row {y} beyond the board is not the form's background"
        return ""

    def steps(self, output=PRIMARY):
        """How far along seed 0's walk the board shown on `output` is."""
        _, reading, taken = read_consistent_board(
            lambda: cropped(self.session.screenshot(output=output), self.width, self.height), self.pieces,
            self.tile_w, self.tile_h)
        elapsed = taken - self.session.program_started
        n = steps_taken(reading, 0, int(elapsed * STEPS_PER_SECOND * 2) + 200)
        assert n is not None, "the board is not the walk of seed 0 (first hole (0, 0))"
        return n


def wait_for_board(board, output, size, name):
    """Waits until `output` shows `size` with the board 1:1 at its top left."""
    last = ["no screenshot"]

    def shows():
        shot = board.session.screenshot(output=output)
        if (shot.width, shot.height) != size:
            last[0] = f"the output shows {shot.width}x{shot.height}, not {size[0]}x{size[1]}"
            return False
        last[0] = board.faults(shot)
        return last[0] == ""
    try:
        wait_for(shows, "", CHANGE_TIMEOUT)
    except AssertionError:
        board.session.screenshot(name, output=output)
        raise AssertionError(f"{name}: {last[0]}") from None
    board.session.screenshot(name, output=output)


def window_covers(session, x, y, width, height):
    """The program's window is fullscreen over the logical rectangle given."""
    def covers():
        window = session.program_window() or {}
        return window.get("fullscreen_mode") == 1 and window.get("rect") == \
            {"x": x, "y": y, "width": width, "height": height}
    wait_for(covers, f"the window does not cover {width}x{height} at ({x}, {y}): {session.program_window()}",
             CHANGE_TIMEOUT)


def output_rect(session, name):
    for output in session.outputs():
        if output["name"] == name:
            rect = output["rect"]
            return rect["x"], rect["y"], rect["width"], rect["height"]
    raise AssertionError(f"sway has no output {name}")


def start(session, args, output=PRIMARY):
    desktop = session.screenshot("desktop", output=output)
    board = Board(session, desktop)
    if not (args.faketime and os.path.exists(args.faketime)):
        raise AssertionError("libfaketime is not installed")
    env = frozen_clock(args.faketime)
    session.start_program([args.jumbrel], env)
    wait_for(lambda: session.program_window() is not None or session.program.poll() is not None,
             "the program's window did not show", 10)
    assert session.program.poll() is None, f"jumbrel ended: {session.program_stderr()}"
    wait_for_board(board, output, (desktop.width, desktop.height), "board")
    return board


def end(session):
    """A close from the compositor ends it with 0, having said nothing."""
    session.swaymsg("[app_id=jumbrel]", "kill")
    code = session.wait_exit(EXIT_TIMEOUT)
    stderr = session.program_stderr()
    assert code == 0, f"exit code {code}, wanted 0; stderr: {stderr}"
    assert stderr == "", f"unexpected output on stderr: {stderr}"


def run_mode_change(args):
    """The output's mode grows, shrinks and comes back while the program
    runs: no new capture, the window covers the output at each mode, the
    board 1:1 from the top left, the form's background beyond it, and the
    walk going on."""
    with SwaySession(os.path.join(args.out, "sway_mode_change"), 1366, 770) as session:
        board = start(session, args, PRIMARY)
        before = board.steps()
        for (width, height), name in (((1600, 900), "grown"), ((1024, 600), "shrunk"), ((1366, 770), "back")):
            session.swaymsg("--", "output", PRIMARY, "mode", "--custom", f"{width}x{height}@100Hz")
            window_covers(session, 0, 0, width, height)
            wait_for_board(board, PRIMARY, (width, height), name)
        after = board.steps()
        assert after > before, f"the walk stood still across the changes: step {before}, then {after}"
        end(session)


def run_scale_change(args):
    """The output's scale goes from 1 to 1.5, 2 and back while the program
    runs: the window's logical size follows, its pixels stay the output's,
    the board exact at every scale."""
    # Both sides divisible by 6: whole logical sizes at 1.5 and 2.
    width, height = 1374, 774
    with SwaySession(os.path.join(args.out, "sway_scale_change"), width, height) as session:
        board = start(session, args, PRIMARY)
        for scale in (1.5, 2, 1):
            session.swaymsg("output", PRIMARY, "scale", str(scale))
            window_covers(session, 0, 0, round(width / scale), round(height / scale))
            wait_for_board(board, PRIMARY, (width, height), f"scale-{scale}")
        board.steps()
        end(session)


def run_two_outputs(args):
    """Two outputs, the primary one (the first sway announces) right of the
    other, which is at scale 2: the capture and the window cover the primary
    output alone. When the window is moved to the other output it takes
    that output's size and scale, the board 1:1 from its top left. (sway
    1.7 cannot switch off or unplug a headless output, so an output that
    goes away is not played here.)"""
    other = (1600, 900)
    with SwaySession(os.path.join(args.out, "sway_two_outputs"), 1366, 770, position=(800, 0)) as session:
        session.swaymsg("create_output")
        wait_for(lambda: len(session.outputs()) == 2, "sway made no second output")
        second = [o["name"] for o in session.outputs() if o["name"] != PRIMARY][0]
        session.swaymsg("--", "output", second, "mode", "--custom", f"{other[0]}x{other[1]}@100Hz", "pos", "0", "0",
                        "scale", "2", "bg", "#336699", "solid_color")
        wait_for(lambda: output_rect(session, second) == (0, 0, 800, 450), "the second output is not in place")
        assert output_rect(session, PRIMARY) == (800, 0, 1366, 770), f"primary at {output_rect(session, PRIMARY)}"

        def wallpapers_up():
            # sway starts its wallpapers anew for every output.
            primary, shot = session.screenshot(output=PRIMARY), session.screenshot(output=second)
            return primary.rgb(primary.width - 4, primary.height - 4)[1] > 200 and \
                shot.rgb(shot.width // 2, shot.height // 2) == (0x33, 0x66, 0x99)
        wait_for(wallpapers_up, "the wallpapers did not come back")
        board = start(session, args, PRIMARY)
        window_covers(session, 800, 0, 1366, 770)
        shot = session.screenshot(output=second)
        assert shot.rgb(shot.width // 2, shot.height // 2) == (0x33, 0x66, 0x99), "the other output shows the window"
        board.steps()

        session.swaymsg("move", "workspace", "to", "output", second)
        window_covers(session, 0, 0, 800, 450)
        wait_for_board(board, second, other, "moved")
        assert session.program.poll() is None, f"jumbrel ended: {session.program_stderr()}"
        board.steps(second)
        end(session)


CASES = {
    "sway_mode_change_while_running": run_mode_change,
    "sway_scale_change_while_running": run_scale_change,
    "sway_two_outputs": run_two_outputs,
}


if __name__ == "__main__":
    run(CASES, tools=("sway", "grim", "swaymsg", "swaybg"))
