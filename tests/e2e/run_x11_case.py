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
from board_view import check_walk_rate, desktop_pieces  # noqa: E402
from case_main import run  # noqa: E402
from failure_cases import Desk, error_box, failure_cases, start_refused  # noqa: E402
from checks import Context, board_is_desktop, close, seed_walk, tile_text  # noqa: E402
from images import XwdImage  # noqa: E402
from session import (EXIT_TIMEOUT, SETTLE, as_user, frozen_clock, reachable_file, unprivileged_user,  # noqa: E402
                     wait_for)
from xsession import XSession, window_geometry  # noqa: E402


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
    limits: tuple = ()       # prlimit's options the program runs under
    # The screen shows pixel values through its colormap: black is the value
    # the program was given for it, read off the board's top-left corner.
    colormap: bool = False

    @property
    def seen(self):
        return self.size


# -- checks: each takes the context and raises AssertionError ----------------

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
        "_NET_WM_ICON(CARDINAL) = \tIcon (32 x 32):",
        "WM_CLIENT_MACHINE(STRING) = ",
    ]
    missing = [w for w in wanted if w not in props]
    assert not missing, f"missing window properties {missing} in:\n{props}"
    assert "_NET_WM_STATE_ABOVE" not in props, "the window is kept above others"
    # A fixed size would have tiling window managers float it above every other window.
    assert "program specified m" not in props, f"the fullscreen window fixes its size:\n{props}"


def no_frame(ctx):
    props = ctx.session.properties(ctx.window)
    assert "_NET_FRAME_EXTENTS(CARDINAL) = 0, 0, 0, 0" in props, f"frame extents in:\n{props}"


def walk_rate(ctx):
    """About 100 steps a second, and on while the window is minimised."""
    first = ctx.steps("rate-1")
    time.sleep(2.0)
    second = ctx.steps("rate-2")
    check_walk_rate(first, second)

    ctx.session.run("xdotool", "windowminimize", str(ctx.window))
    wait_for(lambda: "Iconic" in ctx.session.run("xprop", "-id", str(ctx.window), "WM_STATE").stdout,
             "the window was not minimised")
    time.sleep(1.5)
    ctx.session.run("wmctrl", "-i", "-a", hex(ctx.window))
    wait_for(lambda: "Normal" in ctx.session.run("xprop", "-id", str(ctx.window), "WM_STATE").stdout,
             "the window was not restored")
    time.sleep(SETTLE)
    check_walk_rate(second, ctx.steps("restored"), "the minimised time")


# -- ways to end the program --------------------------------------------------

def alt_f4(ctx):
    ctx.session.run("xdotool", "windowactivate", "--sync", str(ctx.window))
    ctx.session.run("xdotool", "key", "alt+F4")


CLOSE_ASKS = {
    "alt+F4": alt_f4,
    "wmctrl": lambda ctx: ctx.session.run("wmctrl", "-c", "Jumbrel"),
    "WM_DELETE_WINDOW": lambda ctx: ctx.session.run(ctx.session.xclient, "delete", str(ctx.window)),
    "destroy": lambda ctx: ctx.session.run(ctx.session.xclient, "destroy", str(ctx.window)),
}
CLOSE_KILLS = {"kill-server": XSession.kill_server}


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
    # Screens whose pixel values pass through the colormap: a palette of 256
    # colours, and DirectColor's ramp for each channel. The program draws in
    # the colours it allocated there.
    Case("depth_8_palette", depth=8, colormap=True, checks=[window_covers_screen, board_is_desktop, tile_text],
         close="SIGTERM"),
    Case("direct_color", server_args=("-cc", "5"), colormap=True,
         checks=[window_covers_screen, board_is_desktop, tile_text], close="SIGTERM"),
    # A file-size limit below one screen's buffer (3 MiB): on X the pictures
    # live in the server, and the program runs as without it.
    Case("file_size_limit", limits=("--fsize=1000000",),
         checks=[window_covers_screen, board_is_desktop, tile_text], close="SIGTERM"),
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
        ctx = Context(session, case, args)
        ctx.take_desktop()
        if case.resources:
            session.run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", case.resources)
        if case.window_manager:
            session.start_window_manager()
        if case.limits:
            prlimit = shutil.which("prlimit")
            assert prlimit, "prlimit is not installed"
            session.start_program([prlimit, *case.limits, session.reachable(args.jumbrel)], env)
        else:
            session.start_program([args.jumbrel], env)
        ctx.window, ctx.geometry = session.main_window()
        time.sleep(SETTLE)
        if case.colormap:
            # A grid line or the tile's frame, whichever cell the hole is in.
            shot = session.screenshot()
            assert shot.rgb(0, 0) == (0, 0, 0), f"the grid lines show {shot.rgb(0, 0)}, not black"
            ctx.black = shot.rows[0][:ctx.desktop.bpp]
            ctx.pieces = desktop_pieces(ctx.desktop, ctx.tile_w, ctx.tile_h, ctx.black)
        for check in case.checks:
            check(ctx)
        lost = rf'X11: (cannot [^:]+: )?lost the connection to display "{re.escape(session.display)}"(: .+)?\n'
        session.check_ending(close(ctx, case.close, CLOSE_ASKS, CLOSE_KILLS), case.exit_code, lost)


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


class X11Desk(Desk):
    """The failure cases on X11: Xvfb with the known desktop under openbox
    (unless told otherwise); the boxes found by their titles, dismissed by a
    key once activated. The commands `before` run on the display before the
    program starts."""

    stderr_name = "X11"

    def __init__(self, depth=24, server_args=(), window_manager=True, before=()):
        self.depth, self.server_args = depth, server_args
        self.window_manager, self.before = window_manager, before

    @contextlib.contextmanager
    def session(self, args, name):
        with XSession(os.path.join(args.out, name), 1024, 768, depth=self.depth,
                      server_args=self.server_args) as session:
            session.paint_desktop(args.xclient)
            if self.window_manager:
                session.start_window_manager()
            for command in self.before:
                session.run(*command)
            yield session

    def boxes(self, session):
        return windows_titled(session, "jumbrel")

    def main_windows(self, session):
        return windows_titled(session, "Jumbrel")

    def dismiss(self, session, box, key):
        # Without a window manager the box has the keyboard of its own accord.
        if self.window_manager:
            session.run("xdotool", "windowactivate", "--sync", box)
        session.run("xdotool", "key", key)

    def close(self, session):
        session.run("wmctrl", "-c", "Jumbrel")


def run_gc_freed(args):
    """Another client frees the graphics context the program copies into its
    window with: every step's copy fails. The program names the server's
    error on stderr, once, and still ends with 0 when closed."""
    workdir = os.path.join(args.out, "gc_freed_by_another_client")
    shutil.rmtree(workdir, ignore_errors=True)
    with XSession(workdir, 1024, 768) as session:
        session.paint_desktop(args.xclient)
        session.start_program([args.jumbrel])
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


# The error box's colours: its face, the bevel's light and shade, the icon's
# red, and the black of its text.
BOX_COLOURS = {"face": (192, 192, 192), "light": (255, 255, 255), "shade": (128, 128, 128), "icon": (255, 0, 0),
               "text": (0, 0, 0)}


def run_box_on_colormap_screens(args):
    """On screens whose pixel values pass through the colormap, a palette of
    256 colours and DirectColor, the error box is drawn in its own colours:
    mostly its grey face, with its bevel, the red icon and black text.
    (openbox draws on no DirectColor screen: there the box has the keyboard
    of its own accord.)"""
    for name, desk in (("palette", X11Desk(depth=8)),
                       ("direct_color", X11Desk(server_args=("-cc", "5"), window_manager=False))):
        with desk.session(args, f"error_box_colormap_{name}") as session:
            start_refused(desk, session, args, 1)
            box = error_box(desk, session)

            def drawn():
                shot = XwdImage(session.capture("-id", box))
                counts = {}
                for y in range(shot.height):
                    for x in range(shot.width):
                        counts[shot.rgb(x, y)] = counts.get(shot.rgb(x, y), 0) + 1
                return shot, counts
            wait_for(lambda: drawn()[1].get(BOX_COLOURS["face"], 0) > 0, f"{name}: the error box shows no face")
            shot, counts = drawn()
            session.screenshot("error_box")
            missing = [what for what, colour in BOX_COLOURS.items() if counts.get(colour, 0) == 0]
            assert not missing, f"{name}: the box shows no {missing} pixels; its colours {counts}"
            assert counts[BOX_COLOURS["face"]] > shot.width * shot.height // 2, \
                f"{name}: the face covers {counts[BOX_COLOURS['face']]} of {shot.width * shot.height} pixels"
            desk.dismiss(session, box, "Return")
            code = session.wait_exit(EXIT_TIMEOUT)
            assert code == 1, f"{name}: exit code {code}, wanted 1"


def run_box_on_monitor_beyond_screen(args):
    """RandR's primary monitor reaches far beyond the screen's right edge:
    the error box still lies on the screen, in the middle of the part of
    the monitor the screen shows, where a user can reach it. (No window
    manager: the place is the program's own.)"""
    beyond = ("xrandr", "--setmonitor", "*beyond", "40840/10000x768/200+0+0", "none")
    desk = X11Desk(window_manager=False, before=[beyond])
    with desk.session(args, "error_box_monitor_beyond_screen") as session:
        assert "*beyond" in session.run("xrandr", "--listmonitors").stdout, "the monitor was not set"
        start_refused(desk, session, args, 1)
        box = error_box(desk, session)
        x, y, width, height = window_geometry(session.run("xwininfo", "-id", box).stdout)
        session.screenshot("error_box")
        assert 0 <= x and x + width <= 1024 and 0 <= y and y + height <= 768, \
            f"the box lies at {(x, y)}, {width}x{height}, beyond the 1024x768 screen"
        assert (x, y) == ((1024 - width) // 2, (768 - height) // 2), \
            f"the box lies at {(x, y)}, not in the middle of the screen's part of the monitor"
        desk.dismiss(session, box, "Return")
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 1, f"exit code {code}, wanted 1"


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
        session.start_program([args.jumbrel])
        time.sleep(1.0)
        assert session.program.poll() is None, f"jumbrel ended early: {session.program_stderr()}"
        ends_while_unanswered(session, "while it connected")

        started = time.monotonic()
        session.start_program([args.jumbrel])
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
        ctx = Context(session, Case(name), args)
        ctx.take_desktop()
        session.start_program([args.jumbrel])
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
    grab = subprocess.Popen(as_user(session.user, [session.xclient, "grab"]), env=session.env,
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
                session.start_program([args.jumbrel], {"XAUTHORITY": authority[kind]})
                code = session.wait_exit(EXIT_TIMEOUT)
                line = (rf'X11: cannot open display "{re.escape(session.display)}": the X server refused the '
                        rf'connection: {re.escape(reason)}; XAUTHORITY names "{re.escape(authority[kind])}"\n')
                session.check_ending(code, 1, line)
            session.start_program([args.jumbrel])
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
    "gc_freed_by_another_client": run_gc_freed,
    "error_box_colormap_screens": run_box_on_colormap_screens,
    "error_box_monitor_beyond_screen": run_box_on_monitor_beyond_screen,
    **failure_cases(X11Desk()),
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
        tools=lambda name: () if name == "no_display" else X_TOOLS + (("xrandr",) if "monitor" in name else ())
        + (("xauth",) if name == "refused_authorization" else ()))
