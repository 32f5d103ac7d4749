"""The Windows build under Wine: jumbrel.exe on a test X server with openbox
for the soak's time, judged from screenshots like the Linux build. The Wine
prefix is set up as the Windows tests set up theirs, inside the build tree,
or in the work folder where the session's user cannot reach the build tree."""

import functools
import os
import shutil
import subprocess
import time

from session import as_user, user_can

from .report import Check, Row
from .xrun import Desk, Program, XSession

SIZE = (1024, 768)
SAMPLES = 4
NAMES = ("windows: jumbrel.exe keeps stepping under Wine, closes with 0",)


def wine_tools():
    wine = shutil.which("wine64") or "/usr/lib/wine/wine64"
    server = shutil.which("wineserver") or os.path.join(os.path.dirname(os.path.realpath(wine)), "wineserver")
    assert os.access(wine, os.X_OK), "wine64 is not installed"
    return wine, server


def own_prefix(session, prefix):
    """The prefix the session's user owns: Wine runs only in a prefix of its
    own user's."""
    if session.user is not None:
        session._own_folder(prefix, 0o755)
        uid, gid = session.user
        subprocess.run(["chown", "-R", "-h", f"{uid}:{gid}", prefix], check=True)


def prefix_folder(session, build):
    """The build tree's prefix, kept from run to run, where the session's user
    can reach the build tree; else one in the session's work folder (a
    checkout under a folder only root may enter)."""
    if user_can(session.user, "x", build.path(".")):
        return build.path("wineprefix")
    return os.path.join(session.workdir, "wineprefix")


def prepare_prefix(session, env, wine, server):
    """A prefix of its own, Wine's bitmap fonts where Windows keeps them (so the
    tile's text is in the face the program asks for), and a persistent server
    so the run does not wait for Wine's helpers to start; all as the
    session's user."""
    quiet = dict(env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    own_prefix(session, env["WINEPREFIX"])
    wine_tool = functools.partial(as_user, session.user)
    subprocess.run(wine_tool([server, "-k"]), **quiet)
    if not os.path.exists(os.path.join(env["WINEPREFIX"], "system.reg")):
        subprocess.run(wine_tool([wine, "wineboot", "--init"]), **quiet)
        subprocess.run(wine_tool([server, "-w"]), **quiet)
    fonts = os.path.join(os.path.dirname(os.path.realpath(wine)), "..", "..", "share", "wine", "fonts")
    if not os.path.isdir(fonts):
        fonts = os.path.join(os.sep, "usr", "share", "wine", "fonts")
    target = os.path.join(env["WINEPREFIX"], "drive_c", "windows", "Fonts")
    if os.path.isdir(fonts) and os.path.isdir(target):
        for name in os.listdir(fonts):
            if name.endswith(".fon") and not os.path.lexists(os.path.join(target, name)):
                os.symlink(os.path.join(fonts, name), os.path.join(target, name))
    subprocess.run(wine_tool([server, "-p"]), **quiet)
    subprocess.run(wine_tool([wine, "cmd.exe", "/c", "exit"]), stdin=subprocess.DEVNULL, **quiet)


def soak(ctx, seconds):
    assert ctx.win.ok, "the Windows cross build failed (see build-endurance-win/endurance-build.log)"
    wine, server = wine_tools()
    with XSession(ctx.workdir("windows"), *SIZE, window_manager=True) as session:
        exe = session.reachable(ctx.win.program("jumbrel.exe"))
        wine_env = {"WINEPREFIX": prefix_folder(session, ctx.win), "WINEDEBUG": "-all",
                    "WINEDLLOVERRIDES": "mscoree,mshtml="}
        env = session.environment(wine_env)
        try:
            desk = Desk(session, ctx.xclient)
            session.start_window_manager()
            prepare_prefix(session, env, wine, server)
            program = Program(session, [wine, exe], name="jumbrel.exe", env=wine_env)
            program.wait_window(60, title="^Jumbrel$")
            boards, moved = [], 0
            start = time.monotonic()
            for i in range(SAMPLES):
                time.sleep(max(0.0, start + seconds * i / (SAMPLES - 1) - time.monotonic()))
                reading, _, _ = desk.read(f"windows-{i}")
                if boards and reading.cells != boards[-1]:
                    moved += 1
                boards.append(reading.cells)
                assert program.running(), f"jumbrel.exe ended with {program.process.returncode}"
            session.run("wmctrl", "-c", "Jumbrel")
            code = program.wait(20)
        finally:
            subprocess.run(as_user(session.user, [server, "-k"]), env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=60)
    yield Row(NAMES[0], moved == SAMPLES - 1 and code == 0,
              f"{SAMPLES} boards over {seconds} s, each a new arrangement of the desktop's pieces: "
              f"{moved == SAMPLES - 1}; exit code {code} after wmctrl -c")


# It judges boards that change, not the rate: it runs beside other tests.
CHECKS = [Check("windows_soak", NAMES, lambda ctx: soak(ctx, ctx.soak_seconds), builds=("windows",), alone=False,
                soaks=True)]
