#!/usr/bin/env python3
"""End to end on KDE Plasma: the real program in a headless kwin_wayland,
which offers no capture protocol to clients, so the picture comes through
KDE's desktop portal. Judged pixel for pixel from KWin's own screenshots
against seed 0's walk, and from the window list kwin's scripting gives. One
table of cases; each runs as its own CTest test:
  run_kde_case.py --jumbrel PATH --screenshot-tool PATH [--software-gl LIB] [--whole-pipes LIB]
                   --pipe-count LIB --out DIR --faketime LIB CASE
  run_kde_case.py --list"""

import os
import sys
import time
import types
from dataclasses import dataclass

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_view import check_walk_rate, desktop_pieces, tile_size  # noqa: E402
from case_main import Skip, run  # noqa: E402
from checks import Context, board_is_desktop  # noqa: E402
from kde_session import KdeSession, portal_kde  # noqa: E402
from session import EXIT_TIMEOUT, SETTLE, frozen_clock, wait_for  # noqa: E402

WINDOW_TIMEOUT = 20.0
CANCELLED = "cancelled the screenshot"
# How often the program is started again when KWin handed KDE's portal
# less than the whole picture.
CAPTURE_ATTEMPTS = 6


@dataclass
class Case:
    name: str
    size: tuple = (1366, 770)   # logical, as kwin takes it, before it is turned
    scale: float = 1
    rotation: str = "none"      # kscreen's name for the output's turn
    warm: bool = False          # the portal has served a request before the program's;
                                # else the program's request starts the desktop portal


CASES = [
    Case("kde_portal_cold"),
    Case("kde_portal_warm", warm=True),
    # Physical 1533x1149 and 1250x875: strips at the right and the bottom.
    Case("kde_scale_1_5", size=(1022, 766), scale=1.5, warm=True),
    Case("kde_scale_1_25", size=(1000, 700), scale=1.25, warm=True),
    # Stood on its side: the board stands upright, 768 wide and 1024 high.
    Case("kde_rotated", size=(1024, 768), rotation="left", warm=True),
]


def window_is_fullscreen_app(session):
    """The taskbar's name for it: resource class jumbrel, caption Jumbrel;
    fullscreen over the whole output, in logical coordinates."""
    windows = session.program_windows()
    assert len(windows) == 1, f"kwin lists {len(windows)} windows of the program: {windows}"
    _, resource_class, caption, fullscreen, geometry = windows[0]
    assert resource_class == "jumbrel", f"resource class {resource_class!r}"
    assert caption == "Jumbrel", f"caption {caption!r}"
    assert fullscreen, "the window is not fullscreen"
    output = (0, 0) + session.logical_size
    assert geometry == output, f"window at {geometry}, output {output}"


def walk_goes_on(ctx):
    """Seed 0's walk, at about 100 steps a second."""
    first = ctx.steps("walk-1")
    time.sleep(2.0)
    check_walk_rate(first, ctx.steps("walk-2"))


def wait_for_window(session):
    wait_for(lambda: session.program_windows() or session.program.poll() is not None,
             "the program's window did not show", WINDOW_TIMEOUT)
    assert session.program.poll() is None, f"jumbrel ended: {session.program_stderr()}"


def close_and_check_exit(session):
    session.request_close()
    code = session.wait_exit(EXIT_TIMEOUT)
    stderr = session.program_stderr()
    assert code == 0, f"exit code {code} after a close request, wanted 0; stderr: {stderr}"
    return stderr


def close_and_wait_for_desktop(session, ctx, what):
    """The program closed; the next run starts once kwin shows the desktop
    as it was, the window faded out."""
    close_and_check_exit(session)
    wait_for(lambda: session.screenshot(as_portal=True).rows == ctx.desktop.rows,
             f"the desktop did not come back after {what}", 10)


def warm_up(session, ctx, args, env):
    """One run of the program before the judged one: the portal's first
    request, after which the portal and the screenshot service are warm."""
    session.start_program([args.jumbrel], env)
    wait_for_window(session)
    first = session.program_stderr()
    assert CANCELLED not in first, f"the warm-up run's screenshot was cancelled: {first!r}"
    close_and_wait_for_desktop(session, ctx, "the first run")


def start_judged_run(session, ctx, args, env):
    """The program started, and started again while KDE's portal got less
    than the whole of KWin's raw picture for it. KWin 6.3's writer drops
    the picture's last few kilobytes when the reader is late (the
    kwin_whole_pipes preloaded into kwin keeps it from that), and the
    portal hands on what came, its end whatever the memory held. The
    program can only show what it was given; the run judged is one whose
    picture was whole."""
    for attempt in range(1, CAPTURE_ATTEMPTS + 1):
        before = len(session.portal_reads())
        session.start_program([args.jumbrel], env)
        wait_for_window(session)
        stderr = session.program_stderr()
        assert CANCELLED not in stderr, f"the portal cancelled the program's screenshot: {stderr!r}"
        if session.plasma < 6:
            return   # Plasma 5's portal is sent a PNG
        reads = session.portal_reads()[before:]
        assert reads, "KDE's portal read no picture from KWin for the program"
        if reads[-1] == session.picture_bytes:
            return
        print(f"note: KWin handed KDE's portal a picture {session.picture_bytes - reads[-1]} bytes short of its "
              f"{session.picture_bytes} (run {attempt} of at most {CAPTURE_ATTEMPTS}): the program runs again",
              file=sys.stderr)
        close_and_wait_for_desktop(session, ctx, "a run given a short picture")
    raise AssertionError(f"KWin handed KDE's portal a short picture in all {CAPTURE_ATTEMPTS} runs")


def run_case(case, args):
    assert args.faketime and os.path.exists(args.faketime), "libfaketime is not installed"
    assert args.pipe_count, "--pipe-count names no library"
    env = frozen_clock(args.faketime)
    workdir = os.path.join(args.out, case.name)
    with KdeSession(workdir, *case.size, scale=case.scale, rotation=case.rotation,
                    screenshot_tool=args.screenshot_tool, software_gl=args.software_gl,
                    whole_pipes=args.whole_pipes, pipe_count=args.pipe_count) as session:
        physical = session.physical_size
        ctx = Context(session, types.SimpleNamespace(size=physical, seen=physical))
        if session.plasma >= 6 and case.scale != int(case.scale):
            # kwin 6 draws the outermost column and row of a fullscreen
            # surface on a fractional output blended with their neighbours:
            # the desktop's edge is blended once in its picture, the board's
            # (that picture) twice.
            ctx.edge = 1
        session.start_portals(frontend=case.warm)
        # The desktop as the portal will hand it to the program, the pointer
        # drawn in; the screenshots of the board leave the pointer out, so
        # that it covers none of the cells. kwin 5 draws the pointer into
        # its pictures only once KDE's portal runs; kwin 6 on a virtual
        # output draws none.
        if session.plasma < 6:
            wait_for(lambda: session.screenshot(as_portal=True).rows != session.screenshot().rows,
                     "kwin never showed the pointer", 10)
        ctx.desktop = session.screenshot("desktop", as_portal=True)
        assert (ctx.desktop.width, ctx.desktop.height) == physical, \
            f"kwin's output is {ctx.desktop.width}x{ctx.desktop.height}, wanted {physical}"
        ctx.pieces = desktop_pieces(ctx.desktop, *tile_size(*physical))
        if case.warm:
            warm_up(session, ctx, args, env)
        start_judged_run(session, ctx, args, env)
        time.sleep(SETTLE)
        window_is_fullscreen_app(session)
        board_is_desktop(ctx)
        walk_goes_on(ctx)
        left = session.pictures_left()
        assert not left, f"the portal's pictures stayed on disk: {left}"
        stderr = close_and_check_exit(session)
        assert stderr == "", f"unexpected output on stderr: {stderr!r}"


def cannot_run(name, args):
    """KDE's portal is installed apart from kwin; kwin runs as an
    unprivileged user, which only root can start it as."""
    if portal_kde() is None:
        return Skip("xdg-desktop-portal-kde is not installed")
    if os.getuid() != 0:
        return Skip("kwin runs as an unprivileged user, started from root", installable=False)
    return None


def tools(name):
    turned = CASES_BY_NAME[name].rotation != "none"
    return ("kwin_wayland", "swaybg", "dbus-daemon", "dbus-send", "setpriv") + (("kscreen-doctor",) if turned else ())


CASES_BY_NAME = {c.name: c for c in CASES}

if __name__ == "__main__":
    run({name: (lambda args, case=case: run_case(case, args)) for name, case in CASES_BY_NAME.items()},
        options=("--screenshot-tool", "--software-gl", "--whole-pipes", "--pipe-count"), tools=tools,
        skip=cannot_run)
