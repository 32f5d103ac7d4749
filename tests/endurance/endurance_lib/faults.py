"""Faults while the program runs: the window manager replaced and killed,
the X server killed, the process stopped and continued, the window
destroyed by another client, a flood of input, and a second instance."""

import random
import signal
import time

from board_view import RATE_TOLERANCE, STEPS_PER_SECOND, BoardReading
from session import EXIT_TIMEOUT, frozen_clock, wait_for

from .report import Check, Row
from .xrun import Program, Running, clean_exit, covers_screen, exit_figure

LOST_SERVER_LIMIT = 1.0
STOP_SECONDS = 2.0


def supporting_wm(session):
    return session.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).stdout.strip()


def still_walking(run, since, label):
    """The program runs, covers the screen and its board moved on along the walk."""
    assert run.program.running(), f"{label}: it ended with {run.program.process.returncode}"
    covers_screen(run.program, run.session)
    time.sleep(0.5)
    n, _ = run.steps()
    assert n > since, f"{label}: the board stopped at step {n}"
    return n


WM_NAMES = ("faults: openbox --replace", "faults: window manager killed")


def window_manager(ctx):
    with Running(ctx, "wm-replaced", window_manager=True) as run:
        s = run.session
        n0, _ = run.steps()
        before = supporting_wm(s)
        replacement = s.background(["openbox", "--replace", "--sm-disable"], "openbox-replacement.log")
        wait_for(lambda: "window id" in supporting_wm(s) and supporting_wm(s) != before,
                 "the new openbox did not take over", timeout=10.0)
        n1 = still_walking(run, n0, "after --replace")
        yield Row(WM_NAMES[0], True, f"window still 0,0 {s.width}x{s.height}, steps {n0} -> {n1}")
        replacement.send_signal(signal.SIGKILL)
        replacement.wait(timeout=5)
        n2 = still_walking(run, n1, "after the kill")
        code, stderr = run.close()
        yield Row(WM_NAMES[1], clean_exit(code, stderr),
                  f"window still 0,0 {s.width}x{s.height}, steps {n1} -> {n2}, then {exit_figure(code, stderr)}")


def server_killed(ctx):
    with Running(ctx, "server-killed", frozen=False) as run:
        killed = time.monotonic()
        run.session.kill_server()
        code = run.program.wait(EXIT_TIMEOUT)
        after = time.monotonic() - killed
        stderr = run.program.stderr()
    lines = stderr.splitlines()
    held = (code == 1 and after <= LOST_SERVER_LIMIT and len(lines) == 1 and lines[0].startswith("X11: ")
            and "lost the connection to display" in lines[0])
    yield Row("faults: X server killed", held, f"exit code {code} after {after:.2f} s, stderr {stderr!r}")


def stopped(ctx):
    """Ticks that pile up while the process is stopped make one step, not a burst."""
    with Running(ctx, "stopped") as run:
        n1, t1 = run.steps()
        run.program.signal(signal.SIGSTOP)
        stopped_at = time.monotonic()
        time.sleep(STOP_SECONDS)
        run.program.signal(signal.SIGCONT)
        continued = time.monotonic()
        time.sleep(0.2)
        n2, t2 = run.steps()
        time.sleep(1.0)
        n3, t3 = run.steps()
        code, stderr = run.close()
    running = (stopped_at - t1) + (t2 - continued)
    across = n2 - n1
    # Allows for the screenshots' own time; a burst would add the 200 ticks of the stop.
    burst = across > running * STEPS_PER_SECOND * (1 + RATE_TOLERANCE) + 20
    rate = (n3 - n2) / (t3 - t2)
    held = not burst and abs(rate - STEPS_PER_SECOND) <= STEPS_PER_SECOND * RATE_TOLERANCE and clean_exit(code, stderr)
    yield Row("faults: SIGSTOP 2 s, then SIGCONT", held,
              f"{across} steps across the stop in {running:.2f} s of running (a burst would add "
              f"{STOP_SECONDS * STEPS_PER_SECOND:.0f}), then {rate:.1f} steps/s; {exit_figure(code, stderr)}")


def destroyed(ctx):
    with Running(ctx, "destroyed", frozen=False) as run:
        run.session.run(run.session.xclient, "destroy", str(run.program.window))
        code = run.program.wait(EXIT_TIMEOUT)
        stderr = run.program.stderr()
    yield Row("faults: window destroyed by another client", clean_exit(code, stderr), exit_figure(code, stderr))


# Keys and buttons a user might press on a full-screen picture. Nothing with
# Alt or Super: those belong to the window manager, whose Alt+F4 closes.
KEYS = ["a", "q", "x", "space", "Return", "Escape", "BackSpace", "Delete", "Tab", "Left", "Right", "Up", "Down",
        "Home", "End", "Page_Up", "Page_Down", "F1", "F4", "F5", "F10", "F11", "F12", "1", "plus", "minus",
        "ctrl+q", "ctrl+w", "ctrl+c", "ctrl+z", "shift+Tab", "shift+F10", "ctrl+Escape", "Menu", "Print"]
FLOOD_EVENTS = 400


def flood_commands(width, height, rng):
    commands = []
    for _ in range(FLOOD_EVENTS):
        kind = rng.random()
        if kind < 0.4:
            commands += ["key", "--delay", "1", rng.choice(KEYS)]
        elif kind < 0.6:
            commands += ["mousemove", str(rng.randrange(width)), str(rng.randrange(height))]
        elif kind < 0.85:
            commands += ["click", "--delay", "1", str(rng.choice([1, 2, 3, 4, 5]))]
        else:
            button = str(rng.choice([1, 3]))
            commands += ["mousedown", button, "mousemove", str(rng.randrange(width)), str(rng.randrange(height)),
                         "mouseup", button]
    return commands


def input_flood(ctx):
    with Running(ctx, "input-flood", window_manager=True) as run:
        s = run.session
        n1, _ = run.steps()
        started = time.monotonic()
        s.run("xdotool", *flood_commands(s.width, s.height, random.Random(7)), timeout=120)
        took = time.monotonic() - started
        assert run.program.running(), f"it ended with {run.program.process.returncode} under the flood"
        covers_screen(run.program, s)
        n2, t2 = run.steps()
        time.sleep(1.0)
        n3, t3 = run.steps()
        rate = (n3 - n2) / (t3 - t2)
        code, stderr = run.close()
    held = n2 > n1 and abs(rate - STEPS_PER_SECOND) <= STEPS_PER_SECOND * RATE_TOLERANCE and clean_exit(code, stderr)
    yield Row("faults: flood of keys and mouse", held,
              f"{FLOOD_EVENTS} events in {took:.1f} s; the board stayed on its walk (steps {n1} -> {n2}), then "
              f"{rate:.1f} steps/s; window unchanged; {exit_figure(code, stderr)}")


def is_hole_tile(shot, cell, tile_w, tile_h):
    left, top = cell[0] * tile_w, cell[1] * tile_h
    right, bottom = left + tile_w - 1, top + tile_h - 1
    corners = all(shot.rgb(x, y) == (0, 0, 0) for x, y in ((right, top), (right, bottom)))
    return corners and shot.rgb(left + tile_w // 2, bottom - 2) == (255, 0, 0)


TWO_NAMES = ("faults: two instances at once",)


def two_instances(ctx):
    """The second captures the first's board: its screen holds two hole tiles,
    its own and the first's as a piece of its picture."""
    with Running(ctx, "two-instances", frozen=False) as run:
        s, desk = run.session, run.desk
        time.sleep(0.5)
        for attempt in range(2):
            second = Program(s, [ctx.jumbrel], name=f"second-{attempt}", env=frozen_clock(ctx.faketime))
            second.wait_window()
            time.sleep(0.3)
            shot = desk.shot(f"two-{attempt}")
            reading = BoardReading(shot, desk.pieces, desk.tile_w, desk.tile_h)
            holes = [c for c in reading.unmatched if is_hole_tile(shot, c, desk.tile_w, desk.tile_h)]
            if len(reading.unmatched) == 2 or attempt == 1:
                break
            # Its own first hole fell on the first's hole tile (1 in 64): once more.
            s.run(s.xclient, "delete", str(second.window))
            second.wait(EXIT_TIMEOUT)
        first_running = run.program.running()
        s.run(s.xclient, "delete", str(second.window))
        second_code = second.wait(EXIT_TIMEOUT)
        second_err = second.stderr()
        time.sleep(0.3)
        desk.read()  # the first's board shows again
        first_code, first_err = run.close()
    held = (len(reading.unmatched) == 2 and len(holes) == 2 and reading.duplicates == 0 and first_running and
            clean_exit(second_code, second_err) and clean_exit(first_code, first_err))
    yield Row(TWO_NAMES[0], held,
              f"the second shows {len(holes)} hole tiles among {len(reading.unmatched)} cells not of the desktop, "
              f"{reading.duplicates} pieces twice; second {exit_figure(second_code, second_err)}, "
              f"first {exit_figure(first_code, first_err)}")


CHECKS = [
    Check("faults_window_manager", WM_NAMES, window_manager),
    Check("faults_server_killed", ("faults: X server killed",), server_killed),
    Check("faults_stopped", ("faults: SIGSTOP 2 s, then SIGCONT",), stopped),
    Check("faults_window_destroyed", ("faults: window destroyed by another client",), destroyed),
    Check("faults_input_flood", ("faults: flood of keys and mouse",), input_flood),
    Check("faults_two_instances", TWO_NAMES, two_instances),
]
