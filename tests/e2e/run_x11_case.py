#!/usr/bin/env python3
"""End-to-end cases of jumbrel on X11: the real program in its own Xvfb, judged
from screenshots and window properties. One table of cases; each runs as
its own CTest test:
  run_x11_case.py --jumbrel PATH --xclient PATH --out DIR [--faketime LIB] CASE
  run_x11_case.py --list"""

import contextlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_view import (STEPS_PER_SECOND, check_walk_rate, desktop_pieces, read_consistent_board,  # noqa: E402
                        steps_taken, strip_faults, tile_size)
from case_main import run  # noqa: E402
from session import as_user, frozen_clock, reachable_file, unprivileged_user, wait_for  # noqa: E402
from xsession import XSession  # noqa: E402

SETTLE = 0.3            # after the window shows, before judging it
EXIT_TIMEOUT = 5.0


@dataclass
class Case:
    name: str
    size: tuple = (1024, 768)
    depth: int = 24
    server_args: tuple = ()
    window_manager: bool = False
    faketime: bool = False
    checks: list = field(default_factory=list)
    close: str = "SIGTERM"   # how the case ends the program
    exit_code: int = 0
    resources: str = ""      # the root window's RESOURCE_MANAGER text, set before the program starts
    dpi: int = 96            # the resolution the program should take from the server


# -- checks: each takes the context and raises AssertionError ----------------

class Context:
    def __init__(self, session, args, case):
        self.session, self.args, self.case = session, args, case
        self.desktop = None
        self.window = None
        self.geometry = None
        self.tile_w, self.tile_h = tile_size(*case.size)
        self.pieces = None

    def observe(self, name=None, attempts=5):
        """A screenshot read as a board. A screenshot can fall between the two
        puts of one step; such a reading is taken again."""
        return read_consistent_board(lambda: self.session.screenshot(name), self.pieces, self.tile_w,
                                     self.tile_h, attempts)


def window_covers_screen(ctx):
    width, height = ctx.case.size
    assert ctx.geometry == (0, 0, width, height), f"window at {ctx.geometry}, screen {width}x{height}"
    info = ctx.session.run("xwininfo", "-id", str(ctx.window)).stdout
    assert "Override Redirect State: no" in info, "the window is override-redirect"


def window_properties(ctx):
    props = ctx.session.properties(ctx.window)
    width, height = ctx.case.size
    wanted = [
        'WM_NAME(STRING) = "Jumbrel"',
        '_NET_WM_NAME(UTF8_STRING) = "Jumbrel"',
        'WM_CLASS(STRING) = "jumbrel", "Jumbrel"',
        f"_NET_WM_PID(CARDINAL) = {ctx.session.program.pid}",
        "_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL",
        "_NET_WM_STATE(ATOM) = _NET_WM_STATE_FULLSCREEN",
        "_NET_WM_BYPASS_COMPOSITOR(CARDINAL) = 1",
        "WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW, _NET_WM_PING",
        "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0",
        "user specified location: 0, 0",
        f"user specified size: {width} by {height}",
        f"program specified minimum size: {width} by {height}",
        f"program specified maximum size: {width} by {height}",
        "_NET_WM_ICON(CARDINAL) = \tIcon (32 x 32):",
        "WM_CLIENT_MACHINE(STRING) = ",
    ]
    missing = [w for w in wanted if w not in props]
    assert not missing, f"missing window properties {missing} in:\n{props}"
    assert "_NET_WM_STATE_ABOVE" not in props, "the window is kept above others"


def no_frame(ctx):
    props = ctx.session.properties(ctx.window)
    assert "_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0" in props, f"frame extents in:\n{props}"


def board_is_desktop(ctx):
    """Every cell but the hole is a piece of the captured desktop with its grid
    lines, pixel for pixel; the strips beyond the last cell keep the desktop."""
    shot, reading, _ = ctx.observe("board")
    faults = strip_faults(shot, ctx.desktop, ctx.tile_w, ctx.tile_h)
    assert not faults, f"rows {faults[:10]} of the strips differ from the desktop"
    looks_like_hole_tile(shot, reading.hole, ctx)


def looks_like_hole_tile(shot, hole, ctx):
    left, top = hole[0] * ctx.tile_w, hole[1] * ctx.tile_h
    right, bottom = left + ctx.tile_w - 1, top + ctx.tile_h - 1
    for x, y in ((left, top), (right, top), (left, bottom), (right, bottom)):
        assert shot.rgb(x, y) == (0, 0, 0), f"the hole tile's frame at {(x, y)} is {shot.rgb(x, y)}"
    assert shot.rgb(left + ctx.tile_w // 2, bottom - 2) == (255, 0, 0), "the hole tile is not red"
    navy = sum(1 for y in range(top, top + 45) for x in range(left, left + 60) if shot.rgb(x, y)[2] >= 120 and
               shot.rgb(x, y)[0] == 0)
    assert navy > 20, "the hole tile carries no navy text"


NAVY, RED = (0, 0, 128), (255, 0, 0)
LINE_PLACES_96 = ((2, 2), (2, 17), (2, 32))   # the three text cells' top-left corners at 96 dpi


def mul_div(a, b, c):
    """a * b / c rounded to the nearest integer, halves away from zero (Windows MulDiv)."""
    q, r = divmod(abs(a * b), abs(c))
    q += 2 * r >= abs(c)
    return q if (a * b < 0) == (c < 0) else -q


def line_places(dpi):
    """The text cells' corners at `dpi`: the 96-dpi places scaled as MulDiv rounds."""
    return [(mul_div(x, dpi, 96), mul_div(y, dpi, 96)) for x, y in LINE_PLACES_96]


def ink_runs(row):
    """The lengths of the runs of True in a row."""
    runs, length = [], 0
    for ink in row + [False]:
        if ink:
            length += 1
        elif length:
            runs.append(length)
            length = 0
    return runs


def tile_text(ctx):
    """The hole tile as the user sees it at the case's dpi: red with navy ink
    only, the ink in the three text cells (at rows 2, 17 and 32, two pixels in,
    at 96 dpi, and those places scaled by dpi / 96 at others), each line
    starting at the same column and depth into its cell; each line's ink about
    as tall and as wide as 8 points at that dpi; the first line bold (no stroke
    thinner than two pixels), the others not. The cells grow with the font
    (13 rows at 96 dpi, 16 at 120) and the places with them, so no line's
    background covers the line above."""
    shot, reading, _ = ctx.observe("tile_text")
    left, top = reading.hole[0] * ctx.tile_w, reading.hole[1] * ctx.tile_h
    char_height = (8 * ctx.case.dpi + 36) // 72            # -Font.Height: 11 at 96 dpi, 13 at 120
    cell_height = (char_height * 13 + 10) // 11           # the cell: 13 at 96 dpi, 16 at 120
    places = line_places(ctx.case.dpi)
    tops = [y for _, y in places]
    text_left = places[0][0]
    bands = [(y, min(y + cell_height, nxt)) for y, nxt in zip(tops, tops[1:] + [10 ** 6])]
    ink = {}
    for y in range(top + 1, top + ctx.tile_h - 1):
        for x in range(left + 1, left + ctx.tile_w - 1):
            colour = shot.rgb(x, y)
            assert colour in (NAVY, RED), f"the hole tile shows {colour} at {(x - left, y - top)} in it"
            if colour == NAVY:
                ink[(x - left, y - top)] = True
    stray = [p for p in ink if p[0] < text_left or not any(a <= p[1] < b for a, b in bands)]
    assert not stray, f"navy outside the text cells {bands} at {sorted(stray)[:5]} (tile coordinates)"
    lines = []
    for (a, b), text in zip(bands, ("Ubrik", "Kelmoa", "Frandelwise")):
        points = [p for p in ink if a <= p[1] < b]
        assert points, f"no navy ink in the text cell of {text!r} (rows {a} to {b - 1})"
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        height, width = max(ys) - min(ys) + 1, max(xs) - min(xs) + 1
        # An 8-point face at this dpi: letters from ascender to baseline fill
        # 60 to 100 % of the character height, and these words are 4.5 to 7
        # character heights wide (11 letters) or about half that (5 and 6).
        assert 0.6 * char_height <= height <= char_height, \
            f"{text!r} is {height} px tall, not 8 points at {ctx.case.dpi} dpi (character height {char_height})"
        wide = (4.5, 7.0) if len(text) > 6 else (2.0, 4.0)
        assert wide[0] * char_height <= width <= wide[1] * char_height, \
            f"{text!r} is {width} px wide, not 8 points at {ctx.case.dpi} dpi (character height {char_height})"
        runs = [r for y in range(a, b) for r in ink_runs([(x, y) in ink for x in range(ctx.tile_w)])]
        lines.append((text, min(runs), (min(xs), min(ys) - a)))
    # Each word has a capital or ascender on the left and one reaching the top.
    starts = [start for _, _, start in lines]
    assert len(set(starts)) == 1, f"the lines' ink starts at {starts} (column, row into its cell): not in " \
                                  f"cells at one column and depth"
    (first, first_thinnest, _), *rest = lines
    assert first_thinnest >= 2, f"{first!r} is not bold: it has strokes {first_thinnest} px wide"
    thin = [text for text, thinnest, _ in rest if thinnest < 2]
    assert len(thin) == len(rest), f"only {thin} of {[t for t, _, _ in rest]} have strokes 1 px wide: bold"


def seed_walk(ctx):
    """With the clock at 00:00:00.000 the first hole is (0, 0) and the board
    is exactly the seed's walk after some number of steps."""
    _, reading, taken = ctx.observe("walk")
    assert (0, 0) not in [p for p in reading.cells.values() if p], "the desktop's cell (0, 0) is still shown"
    elapsed = taken - ctx.session.program_started
    n = steps_taken(reading, 0, int(elapsed * STEPS_PER_SECOND * 2) + 200)
    assert n is not None, "the board is not the walk of seed 0 (first hole (0, 0))"


def walk_rate(ctx):
    """About 100 steps a second, and on while the window is minimised."""
    def steps(name):
        _, reading, taken = ctx.observe(name)
        elapsed = taken - ctx.session.program_started
        n = steps_taken(reading, 0, int(elapsed * STEPS_PER_SECOND * 2) + 200)
        assert n is not None, "the board left the seed's walk"
        return n, taken

    first = steps("rate-1")
    time.sleep(2.0)
    second = steps("rate-2")
    check_walk_rate(first, second)

    ctx.session.run("xdotool", "windowminimize", str(ctx.window))
    wait_for(lambda: "Iconic" in ctx.session.run("xprop", "-id", str(ctx.window), "WM_STATE").stdout,
             "the window was not minimised")
    time.sleep(1.5)
    ctx.session.run("wmctrl", "-i", "-a", hex(ctx.window))
    wait_for(lambda: "Normal" in ctx.session.run("xprop", "-id", str(ctx.window), "WM_STATE").stdout,
             "the window was not restored")
    time.sleep(SETTLE)
    check_walk_rate(second, steps("restored"), "the minimised time")


# -- ways to end the program --------------------------------------------------

def close(ctx, how):
    s = ctx.session
    if how.startswith("SIG"):
        s.program.send_signal(getattr(signal, how))
    elif how == "alt+F4":
        s.run("xdotool", "windowactivate", "--sync", str(ctx.window))
        s.run("xdotool", "key", "alt+F4")
    elif how == "wmctrl":
        s.run("wmctrl", "-c", "Jumbrel")
    elif how == "WM_DELETE_WINDOW":
        s.run(s.xclient, "delete", str(ctx.window))
    elif how == "destroy":
        s.run(s.xclient, "destroy", str(ctx.window))
    elif how == "kill-server":
        return s.wait_exit_after(s.kill_server, EXIT_TIMEOUT)
    else:
        raise ValueError(how)
    return s.wait_exit(EXIT_TIMEOUT)


CASES = [
    Case("bare_server", checks=[window_covers_screen, window_properties, board_is_desktop, tile_text],
         close="SIGTERM"),
    Case("openbox", window_manager=True, checks=[window_covers_screen, no_frame, board_is_desktop], close="alt+F4"),
    Case("strips_1366x768", size=(1366, 768), window_manager=True, checks=[window_covers_screen, board_is_desktop],
         close="wmctrl"),
    Case("seed_at_midnight", faketime=True, checks=[board_is_desktop, seed_walk], close="WM_DELETE_WINDOW"),
    Case("walk_rate_and_minimised", window_manager=True, faketime=True, checks=[walk_rate], close="SIGHUP"),
    Case("destroyed_by_another_client", checks=[window_covers_screen], close="destroy"),
    Case("server_killed", checks=[window_covers_screen], close="kill-server", exit_code=1),
    Case("depth_16", depth=16, faketime=True, checks=[window_covers_screen, board_is_desktop, seed_walk],
         close="SIGINT"),
    Case("dpi_120_from_resources", resources="Xft.dpi:\t120\n", dpi=120,
         checks=[window_covers_screen, board_is_desktop, tile_text], close="SIGTERM"),
    Case("dpi_144_from_resources", resources="Xft.dpi:\t144\n", dpi=144,
         checks=[window_covers_screen, board_is_desktop, tile_text], close="SIGTERM"),
    # The program shares no memory with the server: without MIT-SHM the board is the same.
    Case("without_mit_shm", server_args=("-extension", "MIT-SHM"), faketime=True,
         checks=[window_covers_screen, board_is_desktop, seed_walk], close="SIGTERM"),
]


def run_table_case(case, args):
    if case.window_manager and shutil.which("openbox") is None:
        raise AssertionError("openbox is not installed")
    workdir = os.path.join(args.out, case.name)
    shutil.rmtree(workdir, ignore_errors=True)
    env = {}
    if case.faketime:
        assert args.faketime and os.path.exists(args.faketime), "libfaketime is not installed"
        env = frozen_clock(args.faketime)
    with XSession(workdir, *case.size, depth=case.depth, server_args=case.server_args) as session:
        session.paint_desktop(args.xclient)
        ctx = Context(session, args, case)
        ctx.desktop = session.screenshot("desktop")
        ctx.pieces = desktop_pieces(ctx.desktop, ctx.tile_w, ctx.tile_h)
        if case.resources:
            session.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", case.resources)
        if case.window_manager:
            session.start_window_manager()
        session.start_program(args.jumbrel, **env)
        ctx.window, ctx.geometry = session.main_window()
        time.sleep(SETTLE)
        for check in case.checks:
            check(ctx)
        lost = rf'X11: (cannot [^:]+: )?lost the connection to display "{re.escape(session.display)}"(: .+)?\n'
        session.check_ending(close(ctx, case.close), case.exit_code, lost)


def run_without_display(args):
    """No display: one line on stderr naming it, exit code 1."""
    user = unprivileged_user()
    jumbrel = reachable_file(user, args.jumbrel, os.path.join(args.out, "no_display", "bin"))
    for display in (":99", None):
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        if display:
            env["DISPLAY"] = display
        result = subprocess.run(as_user(user, [jumbrel]), env=env, capture_output=True, text=True, timeout=10)
        # The name, then the system's reason.
        wanted = re.compile(rf'X11: cannot open display "{re.escape(display or "")}": .+\n')
        assert result.returncode == 1, f"exit code {result.returncode}"
        assert wanted.fullmatch(result.stderr), f"stderr {result.stderr!r}, wanted {wanted.pattern!r}"


def windows_titled(session, title):
    """The visible windows whose title is exactly `title` (xdotool's own
    search ignores case, and the box and the main window differ only there)."""
    found = session.run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$", check=False).stdout.split()
    return [w for w in found if session.run("xdotool", "getwindowname", w, check=False).stdout.strip() == title]


def error_box(session):
    """The error box's window once it shows: titled with the program's name."""
    found = []
    wait_for(lambda: found.extend(windows_titled(session, "jumbrel")) or found, "the error box did not show")
    return found[0]


def dismiss(session, box):
    session.run("xdotool", "windowactivate", "--sync", box)
    session.run("xdotool", "key", "Return")


@contextlib.contextmanager
def refused_timer(args, name, refused_call):
    """The program under openbox with a timer the system refuses, through a
    preloaded timerfd_create that fails on the chosen call."""
    workdir = os.path.join(args.out, name)
    shutil.rmtree(workdir, ignore_errors=True)
    assert args.refuse_timers and os.path.exists(args.refuse_timers), "the timer-refusing library is not built"
    with XSession(workdir, 1024, 768) as session:
        session.paint_desktop(args.xclient)
        session.start_window_manager()
        session.start_program(args.jumbrel, LD_PRELOAD=args.refuse_timers, REFUSE_TIMERFD_CALLS=str(refused_call))
        yield session


def run_load_failure(args):
    """No timer while the form loads: the error box names the component and
    property that failed, Enter dismisses it, and the program ends with 1
    without ever showing its main window."""
    with refused_timer(args, "load_failure_error_box", 1) as session:
        box = error_box(session)
        session.screenshot("error_box")
        assert windows_titled(session, "Jumbrel") == [], "the main window showed although the form never loaded"
        dismiss(session, box)
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 1, f"exit code {code}, wanted 1"
        wanted = ("X11: cannot create a timer: Too many open files\n"
                  "jumbrel: Error reading Timer1.OnTimer: Not enough timers available.\n")
        assert session.program_stderr() == wanted, f"stderr {session.program_stderr()!r}"


def run_tick_timer_refused(args):
    """No 10 ms timer: one error box over the first board; once it is
    dismissed the board stands still, and closing still ends with 0."""
    with refused_timer(args, "tick_timer_refused", 2) as session:
        box = error_box(session)
        session.main_window()

        def grid_behind_box():
            shot = session.screenshot("error_box_over_board")
            return all(shot.rgb(x, y) == (0, 0, 0) for x, y in ((128, 5), (5, 96), (896, 700)))
        wait_for(grid_behind_box, "the first board is not shown behind the error box")
        dismiss(session, box)
        wait_for(lambda: not windows_titled(session, "jumbrel"), "the error box stayed open")
        time.sleep(SETTLE)
        before = session.screenshot("still_board")
        time.sleep(0.5)
        assert session.screenshot().rows == before.rows, "the board moved although no timer drives it"
        session.run("wmctrl", "-c", "Jumbrel")
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 0, f"exit code {code}, wanted 0"
        wanted = "X11: cannot create a timer: Too many open files\njumbrel: Not enough timers available.\n"
        assert session.program_stderr() == wanted, f"stderr {session.program_stderr()!r}"


def run_box_whatever_stderr(args):
    """Started with stderr closed, and with stderr a pipe nobody reads, the
    program still shows its error box when the form cannot load, and ends
    with 1 once it is dismissed: its stderr line neither reaches the X
    connection nor ends it by SIGPIPE."""
    workdir = os.path.join(args.out, "error_box_whatever_stderr")
    shutil.rmtree(workdir, ignore_errors=True)
    assert args.refuse_timers and os.path.exists(args.refuse_timers), "the timer-refusing library is not built"
    with XSession(workdir, 1024, 768) as session:
        session.paint_desktop(args.xclient)
        session.start_window_manager()
        refused = {"LD_PRELOAD": args.refuse_timers, "REFUSE_TIMERFD_CALLS": "1"}
        for how in ("closed", "a pipe without a reader"):
            if how == "closed":
                session.start_program("/bin/sh", "-c", 'exec "$0" 2>&-', session.reachable(args.jumbrel), **refused)
            else:
                read_end, write_end = os.pipe()
                os.close(read_end)
                session.start_program(args.jumbrel, stderr=write_end, **refused)
                os.close(write_end)
            try:
                box = error_box(session)
            except AssertionError:
                code = session.program.poll()
                raise AssertionError(f"stderr {how}: no error box; "
                                     + ("still running" if code is None else f"ended with {code}"))
            dismiss(session, box)
            code = session.wait_exit(EXIT_TIMEOUT)
            assert code == 1, f"stderr {how}: exit code {code}, wanted 1"


def run_gc_freed(args):
    """Another client frees the graphics context the program copies into its
    window with: every step's copy fails. The program names the server's
    error on stderr, once, and still ends with 0 when closed."""
    workdir = os.path.join(args.out, "gc_freed_by_another_client")
    shutil.rmtree(workdir, ignore_errors=True)
    with XSession(workdir, 1024, 768) as session:
        session.paint_desktop(args.xclient)
        session.start_program(args.jumbrel)
        window, _ = session.main_window()
        time.sleep(SETTLE)
        # The program makes its window's graphics context right after the window.
        gc = window + 1
        session.run(session.xclient, "free-gc", str(gc))
        time.sleep(0.5)  # some fifty steps, each with its failed copy
        assert session.program.poll() is None, f"jumbrel ended: {session.program_stderr()}"
        session.program.send_signal(signal.SIGTERM)
        code = session.wait_exit(EXIT_TIMEOUT)
        stderr = session.program_stderr()
        assert code == 0, f"exit code {code}, wanted 0; stderr: {stderr}"
        # The copy's error, and maybe that of another request with the
        # context (the last fill, freeing it at the end): each kind once.
        line = rf"X11: the X server refused a request: X error 13 \(BadGC\), request \d+\.0, resource {gc:#x}\n"
        assert re.fullmatch(rf"({line}){{1,3}}", stderr), f"stderr {stderr!r}"
        assert re.search(r"request 62\.0", stderr), f"the failed copy (CopyArea) is not named: {stderr!r}"


CONNECT_TIME = 10.0  # how long the program waits for a display to answer its connection


@contextlib.contextmanager
def stopped(session):
    """The X server stopped by SIGSTOP: it neither reads nor answers, as a
    server hung in a driver; continued at the end, so that it can end."""
    session.server.send_signal(signal.SIGSTOP)
    try:
        yield
    finally:
        session.server.send_signal(signal.SIGCONT)


def ends_while_unanswered(session, how):
    """SIGTERM ends the program with 0 and nothing on stderr although the
    server does not answer; `how` names the situation for the message."""
    session.program.send_signal(signal.SIGTERM)
    try:
        code = session.program.wait(EXIT_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise AssertionError(f"SIGTERM did not end jumbrel {how}") from None
    session.check_ending(code, 0, "")


def run_stopped_at_connect(args):
    """An X server that accepts the connection and never answers: a close
    signal ends the program with 0 while it waits; otherwise it ends with 1
    once the connection's deadline passed, with one line naming the display."""
    workdir = os.path.join(args.out, "server_stopped_at_connect")
    shutil.rmtree(workdir, ignore_errors=True)
    with XSession(workdir, 1024, 768) as session, stopped(session):
        session.start_program(args.jumbrel)
        time.sleep(1.0)
        assert session.program.poll() is None, f"jumbrel ended early: {session.program_stderr()}"
        ends_while_unanswered(session, "while it connected")

        started = time.monotonic()
        session.start_program(args.jumbrel)
        code = session.wait_exit(CONNECT_TIME + EXIT_TIMEOUT)
        waited = time.monotonic() - started
        assert waited >= CONNECT_TIME - 0.1, f"jumbrel gave up after {waited:.1f} s, before the deadline"
        line = rf'X11: display "{re.escape(session.display)}" did not answer\n'
        session.check_ending(code, 1, line)


def run_unread_during_walk(args, name, hold):
    """While the server reads nothing of the program's (`hold`: stopped, or
    grabbed by another client) the walk's requests must not block it: SIGTERM
    ends it with 0 at once. After a first such spell the board is whole again
    and walks on, painted from the state it reached."""
    workdir = os.path.join(args.out, name)
    shutil.rmtree(workdir, ignore_errors=True)
    with XSession(workdir, 1024, 768) as session:
        session.paint_desktop(args.xclient)
        ctx = Context(session, args, Case(name))
        ctx.desktop = session.screenshot("desktop")
        ctx.pieces = desktop_pieces(ctx.desktop, ctx.tile_w, ctx.tile_h)
        session.start_program(args.jumbrel)
        ctx.window, ctx.geometry = session.main_window()
        time.sleep(SETTLE)
        # Three seconds of steps fill the socket's buffer many times over.
        with hold(session):
            time.sleep(3.0)
        assert session.program.poll() is None, f"jumbrel ended: {session.program_stderr()}"
        time.sleep(SETTLE)
        _, before, _ = ctx.observe("after_the_spell")
        time.sleep(0.5)
        _, after, _ = ctx.observe("walking_on")
        assert after.cells != before.cells, "the board stands still after the server read again"
        with hold(session):
            time.sleep(3.0)
            ends_while_unanswered(session, "while the server read nothing")


@contextlib.contextmanager
def grabbed(session):
    """The server grabbed by another client: it serves that client alone."""
    grab = subprocess.Popen(as_user(session.user, [session.xclient, "grab"]), env=session.env(),
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert grab.stdout.readline() == "grabbed\n", "the grab did not hold"
        yield
    finally:
        grab.stdin.close()
        grab.wait(10)


def run_refused_authorization(args):
    """An X server that checks cookies (-auth) and a program whose XAUTHORITY
    has none, or a wrong one: one line says that the server refused the
    connection, with the server's reason and XAUTHORITY, exit code 1. With
    the right cookie the program runs: libxcb still finds it."""
    workdir = os.path.join(args.out, "refused_authorization")
    shutil.rmtree(workdir, ignore_errors=True)
    user = unprivileged_user()
    # The cookies in a folder of the user's, outside the session's work folder.
    folder = tempfile.mkdtemp(prefix="jumbrel-auth-")
    try:
        authority = {kind: os.path.join(folder, f"{kind}.auth") for kind in ("server", "wrong", "empty")}
        cookie = os.urandom(16).hex()

        def xauth(kind, display, key):
            subprocess.run(["xauth", "-q", "-f", authority[kind], "add", display, ".", key], check=True)

        for path in authority.values():
            open(path, "wb").close()
        # The server takes every cookie of its file, whatever display it names.
        xauth("server", ":0", cookie)
        own(user, folder, authority["server"], authority["empty"])
        with XSession(workdir, 1024, 768, server_args=("-auth", authority["server"])) as session:
            xauth("server", session.display, cookie)
            xauth("wrong", session.display, os.urandom(16).hex())
            own(user, *authority.values())
            session.set_env("XAUTHORITY", authority["server"])
            session.paint_desktop(args.xclient)
            for kind, reason in (("empty", "Authorization required, but no authorization protocol specified"),
                                 ("wrong", "Invalid MIT-MAGIC-COOKIE-1 key")):
                session.start_program(args.jumbrel, XAUTHORITY=authority[kind])
                code = session.wait_exit(EXIT_TIMEOUT)
                line = (rf'X11: cannot open display "{re.escape(session.display)}": the X server refused the '
                        rf'connection: {re.escape(reason)}; XAUTHORITY names "{re.escape(authority[kind])}"\n')
                session.check_ending(code, 1, line)
            session.start_program(args.jumbrel)
            session.main_window()
            ends_while_unanswered(session, "with the right cookie")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def own(user, *paths):
    """The paths made the user's: the session's processes run as the user."""
    if user is not None:
        for path in paths:
            os.chown(path, *user)


SPECIAL_CASES = {
    "server_stopped_at_connect": run_stopped_at_connect,
    "server_stopped_during_walk": lambda args: run_unread_during_walk(args, "server_stopped_during_walk", stopped),
    "server_grabbed_during_walk": lambda args: run_unread_during_walk(args, "server_grabbed_during_walk", grabbed),
    "refused_authorization": run_refused_authorization,
    "no_display": run_without_display,
    "load_failure_error_box": run_load_failure,
    "tick_timer_refused": run_tick_timer_refused,
    "gc_freed_by_another_client": run_gc_freed,
    "error_box_whatever_stderr": run_box_whatever_stderr,
}


# The tools every case but no_display drives the X server with.
X_TOOLS = ("Xvfb", "xwd", "xwininfo", "xprop", "xdotool")


def case_functions():
    """Each case's name and the function that runs it."""
    cases = {c.name: (lambda args, case=c: run_table_case(case, args)) for c in CASES}
    cases.update(SPECIAL_CASES)
    return cases


if __name__ == "__main__":
    run(case_functions(), options=("--xclient", "--refuse-timers"),
        tools=lambda name: () if name == "no_display" else X_TOOLS + (("xauth",) if name == "refused_authorization"
                                                                       else ()))
