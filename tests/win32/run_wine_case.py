#!/usr/bin/env python3
"""End-to-end cases of jumbrel.exe under Wine: the Windows build on an Xvfb
of its own with openbox (without a window manager every Wine program waits
two seconds in DestroyWindow when it ends), on a desktop painted here whose
every pixel differs (board_check.py's), judged from the screenshots and from
what X and Windows report of its window. One table of cases; each runs as
its own test:
  run_wine_case.py --jumbrel build-win/jumbrel.exe --tools build-win/tests/win32 --out DIR CASE
  run_wine_case.py --list
--tools is the folder of jumbrel_window.exe, jumbrel_refused.exe and
refuse_main_window.dll. The cases share one Wine prefix (--prefix, by
default DIR/wineprefix, made on first use): each takes it for itself
while it runs, so the cases may be started together."""

import contextlib
import fcntl
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))
sys.path.insert(0, HERE)
import board_check  # noqa: E402
from case_main import Skip, run  # noqa: E402
from images import PpmImage  # noqa: E402
from session import EXIT_TIMEOUT, user_can, wait_for  # noqa: E402
from xsession import XSession, window_geometry  # noqa: E402

# Not multiples of 8: the strips beyond the last cell are checked too.
SCREEN = (1030, 775)
# A smaller resolution of the screen, for the display change.
SMALL = (804, 603)
SMALL_MODELINE = ("40", "804", "840", "968", "1056", "603", "604", "608", "628")
WINDOW_TIMEOUT = 20.0   # Wine starts a program slowly
WINE_EXIT_TIMEOUT = 2 * EXIT_TIMEOUT   # Wine ends a program slowly
STATE_TIMEOUT = 5.0
PREFIX_TIMEOUT = 300    # making a prefix anew


def wine_tools():
    wine = shutil.which("wine64") or "/usr/lib/wine/wine64"
    server = shutil.which("wineserver") or os.path.join(os.path.dirname(os.path.realpath(wine)), "wineserver")
    return wine, server


def windows_path(path):
    """A path of this system as Windows programs under Wine name it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineSession(XSession):
    """An Xvfb of the screen's size with openbox, the painted desktop as its
    root window's background, the smaller mode known to the server, and
    Wine's settings for every program started in it: the shared prefix,
    owned by the session's user (Wine runs only in a prefix of its own
    user's), with Wine's bitmap fonts where Windows keeps them, and a
    persistent wineserver, ended with the session."""

    def __init__(self, workdir, prefix, tools_dir, jumbrel):
        super().__init__(workdir, *SCREEN)
        self.prefix, self.tools_dir, self.jumbrel_path = prefix, tools_dir, jumbrel
        self.wine, self.wineserver = wine_tools()
        self.server_running = False

    def _start(self):
        super()._start()
        self.desktop_file = os.path.join(self.workdir, "desktop.ppm")
        board_check.write_desktop(*SCREEN, self.desktop_file)
        os.chmod(self.desktop_file, 0o644)
        self.desktop = PpmImage.read(self.desktop_file)
        # display sets the root window's background and returns.
        self.run("display", "-window", "root", self.desktop_file, check=False)
        small = f"{SMALL[0]}x{SMALL[1]}"
        self.run("xrandr", "--newmode", small, *SMALL_MODELINE, check=False)
        self.run("xrandr", "--addmode", "screen", small, check=False)
        self.start_window_manager()
        self.jumbrel = self.reachable(self.jumbrel_path)
        self.window_tool = self.reachable(os.path.join(self.tools_dir, "jumbrel_window.exe"))
        self.refused_tool = self.reachable(os.path.join(self.tools_dir, "jumbrel_refused.exe"))
        self.reachable(os.path.join(self.tools_dir, "refuse_main_window.dll"))  # beside jumbrel_refused.exe
        for name, value in (("WINEPREFIX", self.prefix), ("WINEDEBUG", "-all"),
                            ("WINEDLLOVERRIDES", "mscoree,mshtml=")):
            self.set_env(name, value)
        self._prepare_prefix()

    def _prepare_prefix(self):
        if not user_can(self.user, "x", os.path.dirname(os.path.abspath(self.prefix))):
            # A checkout under a folder only root may enter: a prefix of the case's own.
            self.prefix = os.path.join(self.workdir, "wineprefix")
            self.set_env("WINEPREFIX", self.prefix)
        if self.user is not None:
            os.makedirs(self.prefix, exist_ok=True)
            if os.stat(self.prefix).st_uid != self.user[0]:
                subprocess.run(["chown", "-R", "-h", f"{self.user[0]}:{self.user[1]}", self.prefix], check=True)
        # A server left over from an interrupted run would still speak to its
        # old display, with the old screen size.
        self.quiet(self.wineserver, "-k")
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            self.quiet(self.wine, "wineboot", "--init", timeout=PREFIX_TIMEOUT)
            self.quiet(self.wineserver, "-w", timeout=PREFIX_TIMEOUT)
            assert os.path.exists(os.path.join(self.prefix, "system.reg")), f"wineboot made no prefix in {self.prefix}"
        fonts = os.path.join(os.path.dirname(os.path.realpath(self.wine)), "..", "..", "share", "wine", "fonts")
        if not os.path.isdir(fonts):
            fonts = "/usr/share/wine/fonts"
        target = os.path.join(self.prefix, "drive_c", "windows", "Fonts")
        if os.path.isdir(fonts) and os.path.isdir(target):
            for name in sorted(os.listdir(fonts)):
                if name.endswith(".fon") and not os.path.lexists(os.path.join(target, name)):
                    self.run("ln", "-s", os.path.join(os.path.realpath(fonts), name), target)
        self.set_dpi(96)
        # A persistent server and one warm-up run, so the cases do not each
        # wait for Wine's helper processes to start and stop.
        self.server_running = True
        self.quiet(self.wineserver, "-p")
        self.quiet(self.wine, "cmd.exe", "/c", "exit")

    def quiet(self, *argv, timeout=120):
        """A Wine tool run as the user, its output dropped: the servers it
        leaves running must not hold a pipe of ours open."""
        subprocess.run(self.program_command(argv), env=self.environment(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)

    def __exit__(self, *exc):
        if self.server_running:
            self.quiet(self.wineserver, "-k")
        return super().__exit__(*exc)

    # -- Windows' side ------------------------------------------------------
    def set_dpi(self, dpi):
        """The density every program of the prefix starts with: LOGPIXELSY of the screen."""
        self.quiet(self.wine, "reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                   "/d", str(dpi), "/f")

    def window_tool_says(self, *what):
        """What jumbrel_window.exe prints, another Windows program looking at the window."""
        return self.run(self.wine, self.window_tool, *what, check=False, timeout=60).stdout.replace("\r", "").strip()

    def set_mode(self, width, height):
        """The screen's resolution set through Wine, as the display settings
        set it, which tells the programs (a mode set with xrandr alone is not
        told)."""
        self.window_tool_says("resolution", str(width), str(height))

    # -- the program ------------------------------------------------------------
    def start_jumbrel(self):
        """jumbrel.exe started; its X window once it shows."""
        self.start_program([self.wine, self.jumbrel])
        wait_for(lambda: self.window_id() is not None or self.program.poll() is not None,
                 "no window titled Jumbrel appeared", WINDOW_TIMEOUT)
        assert self.program.poll() is None, f"jumbrel.exe ended with {self.program.returncode}"
        return self.window_id()

    def window_id(self):
        """The X window titled Jumbrel that the window manager lists, or None."""
        for line in self.run("wmctrl", "-l", check=False).stdout.splitlines():
            fields = line.split()
            if fields and fields[-1] == "Jumbrel":
                return int(fields[0], 16)
        return None

    def x_geometry(self, window):
        return window_geometry(self.run("xwininfo", "-id", str(window)).stdout)

    def x_state(self, window):
        out = self.run("xprop", "-id", str(window), "WM_STATE", check=False).stdout
        found = re.search(r"window state: (\w+)", out)
        return found.group(1) if found else ""

    def screenshot(self, name=None):
        """The screen as the user sees it, as 24-bit RGB (the desktop's
        format); kept as NAME.ppm in the work folder."""
        data = subprocess.run(["convert", "xwd:-", "ppm:-"], input=self.capture("-root"), capture_output=True,
                              check=True, timeout=60).stdout
        if name:
            with open(os.path.join(self.workdir, name + ".ppm"), "wb") as f:
                f.write(data)
        return PpmImage(data)

    def close_and_wait(self, failure=""):
        """WM_CLOSE from another program: it ends with 0."""
        self.window_tool_says("close")
        code = self.wait_exit(WINE_EXIT_TIMEOUT)
        assert code == 0, f"{failure}closed with exit code {code}"


def judged(problems, what):
    assert not problems, f"{what}: " + "; ".join(problems[:10])


def frameless(session, when):
    """The window covers the screen exactly, and the window manager draws no
    frame or caption around it."""
    window = session.window_id()
    geometry = session.x_geometry(window)
    extents = session.run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS").stdout.partition("= ")[2].strip()
    assert geometry == (0, 0, *SCREEN) and extents == "0, 0, 0, 0", \
        f"{when}: the window is at {geometry} with frame extents {extents!r}"


@contextlib.contextmanager
def wine_session(args, name):
    """The case's session, the shared prefix held for it alone meanwhile."""
    prefix = os.path.abspath(args.prefix or os.path.join(args.out, "wineprefix"))
    os.makedirs(os.path.dirname(prefix), exist_ok=True)
    with open(prefix + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        with WineSession(os.path.abspath(os.path.join(args.out, name)), prefix, os.path.abspath(args.tools),
                         os.path.abspath(args.jumbrel)) as session:
            yield session


# -- the cases --------------------------------------------------------------------

def board_moves(args):
    """At start the window covers the screen with no frame, the manifest
    makes it per-monitor DPI aware, the captured desktop is shown with the
    grid and the hole tile and the board moves; WM_CLOSE from another
    program ends it with 0."""
    with wine_session(args, "wine_board_moves") as session:
        session.start_jumbrel()
        frameless(session, "at start")
        awareness = session.window_tool_says("awareness")
        # Wine 8 knows per-monitor awareness but no v2 context of its own.
        assert awareness in ("per-monitor-v2", "per-monitor"), \
            f"the window's DPI awareness is {awareness!r}, not per-monitor"
        time.sleep(1)
        first = session.screenshot("first")
        time.sleep(1)
        second = session.screenshot("second")
        judged(board_check.judge_moved(session.desktop, first, second)[0], "the board on screen")
        session.close_and_wait("WM_CLOSE: ")


def tile_text(dpi):
    def case(args):
        """The tile's text at the density: each of its three lines whole,
        standing at its 96-dpi place scaled to the density."""
        with wine_session(args, f"wine_tile_text_{dpi}_dpi") as session:
            session.set_dpi(dpi)
            session.start_jumbrel()
            frameless(session, f"at {dpi} dpi")
            time.sleep(0.5)
            shot = session.screenshot(f"dpi-{dpi}")
            judged(board_check.judge_tile(session.desktop, shot, dpi,
                                          os.path.join(session.workdir, f"tile-{dpi}.ppm")),
                   f"the tile at {dpi} dpi")
            session.close_and_wait(f"at {dpi} dpi: ")
    return case


def minimise_and_restore(args):
    """Minimised from the taskbar: the X window Wine shows is iconified and
    nothing of it shows; the walk goes on meanwhile, and once restored the
    window shows the board as it has become, with nothing of a frame or
    caption around it. What the user sees is judged: the window manager's
    state of the X window (WM_STATE). Windows' own (IsIconic) is shown
    alongside: Wine 8 follows an X minimise there, Wine 10 leaves it normal."""
    with wine_session(args, "wine_minimise_and_restore") as session:
        window = session.start_jumbrel()
        time.sleep(1)
        before = session.screenshot("before-minimise")
        session.run("xdotool", "windowminimize", str(window))
        wait_for(lambda: session.x_state(window) == "Iconic",
                 f"after xdotool windowminimize the window is {session.x_state(window)!r} to X and "
                 f"{session.window_tool_says('state')!r} to Windows", STATE_TIMEOUT)
        time.sleep(0.3)
        minimised = session.screenshot("minimised")
        judged(board_check.judge_desktop_only(session.desktop, minimised), "while minimised")
        time.sleep(1)
        session.run("wmctrl", "-i", "-a", hex(window))
        wait_for(lambda: session.x_state(window) == "Normal",
                 f"after wmctrl -a the window is {session.x_state(window)!r} to X and "
                 f"{session.window_tool_says('state')!r} to Windows", STATE_TIMEOUT)
        time.sleep(0.3)
        frameless(session, "restored")
        restored = session.screenshot("restored")
        judged(board_check.judge_moved(session.desktop, before, restored, ("screenshot before the minimise",
                                                                          "restored screen"))[0],
               "the board after a restore")
        session.close_and_wait("closed after a restore: ")


def refused_main_window(args):
    """The system refuses the main window (a hook vetoes its creation): the
    error box says so, no window titled Jumbrel shows, and once the box is
    dismissed the program ends with 1 rather than running on unseen."""
    with wine_session(args, "wine_refused_main_window") as session:
        session.start_program([session.wine, session.refused_tool, windows_path(session.jumbrel)])
        box_text = session.window_tool_says("box")
        window = session.window_id()
        code = session.wait_exit(WINE_EXIT_TIMEOUT)
        assert (box_text, window, code) == ("Out of system resources.", None, 1), \
            f"a refused main window: box text {box_text!r}, window {window}, exit code {code}"


def closed_by(how, command):
    def case(args):
        """A close as the user or a script asks for it ends it with 0."""
        with wine_session(args, f"wine_close_{how}") as session:
            session.start_jumbrel()
            time.sleep(0.5)
            session.run(*command, check=False)
            code = session.wait_exit(WINE_EXIT_TIMEOUT)
            assert code == 0, f"{' '.join(command)}: exit code {code}"
    return case


def display_change(args):
    """A display change while it runs, as when the user changes the
    resolution in the display settings: started on the smaller screen, then
    the screen grows to its full size, shrinks and grows again. Each time
    the window covers the screen, as X and as Windows see it; the board
    stays 1:1 from the top left, and beyond the picture it took the window
    shows its background."""
    with wine_session(args, "wine_display_change") as session:
        session.set_mode(*SMALL)
        try:
            session.start_jumbrel()
            time.sleep(0.5)
            for step, size in (("grown to the full screen", SCREEN), ("shrunk again", SMALL),
                               ("grown again", SCREEN)):
                session.set_mode(*size)
                wanted = f"0,0 {size[0]}x{size[1]}"

                def covers():
                    window = session.window_id()
                    geometry = session.x_geometry(window) if window is not None else None
                    return geometry == (0, 0, *size) and session.window_tool_says("rect") == wanted
                wait_for(covers, f"{step}: the window does not cover the screen at {wanted} to X and Windows",
                         STATE_TIMEOUT)
                # Wine paints the grown part of a window a little after it
                # grew: judged until right, for up to five seconds.
                for _ in range(10):
                    shot = session.screenshot(f"display-{size[0]}x{size[1]}")
                    problems = board_check.judge_part(session.desktop, shot, *SMALL)
                    if not problems:
                        break
                    time.sleep(0.5)
                judged(problems, f"{step}: the board")
            session.close_and_wait("closed after display changes: ")
        finally:
            session.set_mode(*SCREEN)


CASES = {
    "wine_board_moves": board_moves,
    **{f"wine_tile_text_{dpi}_dpi": tile_text(dpi) for dpi in (96, 144, 192)},
    "wine_minimise_and_restore": minimise_and_restore,
    "wine_refused_main_window": refused_main_window,
    "wine_close_alt_f4": closed_by("alt_f4", ("xdotool", "key", "alt+F4")),
    "wine_close_wmctrl": closed_by("wmctrl", ("wmctrl", "-c", "Jumbrel")),
    "wine_display_change": display_change,
}

TOOLS = ("Xvfb", "openbox", "xwd", "xwininfo", "xprop", "xdotool", "wmctrl", "xrandr", "display", "convert")


def cannot_run(name, args):
    if not os.access(wine_tools()[0], os.X_OK):
        return Skip("wine64 is not installed")
    return None


if __name__ == "__main__":
    run(CASES, options=("--tools", "--prefix"), tools=TOOLS, skip=cannot_run)
