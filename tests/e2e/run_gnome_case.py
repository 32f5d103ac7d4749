#!/usr/bin/env python3
"""End to end on GNOME: the real program in a headless gnome-shell, which
offers no capture protocol, so the picture comes through GNOME's own desktop
portal. The shell needs a system bus and no logind: the case runs in a
private mount namespace with an empty /run/systemd and a fresh /run/dbus,
its own system bus there, and the shell, the portal and the program as an
unprivileged user. One table of cases: the monitors mutter makes, each at
its scale and turned as given, side by side from the left; the first is the
primary one.
  run_gnome_case.py --jumbrel PATH --out DIR [--faketime LIB] [CASE]"""

import argparse
import glob
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import time
from dataclasses import dataclass
from typing import NamedTuple

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_view import cell_block, tile_size, walk, with_grid_lines, GRID  # noqa: E402
from case_main import SKIP, missing_tool  # noqa: E402
from sway_session import (PpmImage, ProgramUnderTest, UNPRIVILEGED_USER, end_group, private_workdir,  # noqa: E402
                          reachable_file)
from xsession import wait_for  # noqa: E402

FAKETIME = "2026-01-01 00:00:00"  # seed 0
STEPS_PER_SECOND = 100
START_TIMEOUT = 20.0
EXIT_TIMEOUT = 5.0
ESCAPE = 0xFF1B
TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gnome_shell_tool.js")
IN_NAMESPACE = "JUMBREL_GNOME_CASE_NAMESPACE"


class Monitor(NamedTuple):
    width: int   # its mode, in physical pixels, as the monitor scans it out
    height: int
    scale: int = 1
    transform: int = 0  # mutter's: 0 upright, 1 turned 90° (a portrait monitor)

    @property
    def seen(self):
        """Its size in physical pixels as the user sees it: turned a quarter, width and height trade places."""
        return (self.height, self.width) if self.transform % 2 else (self.width, self.height)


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


class GnomeSession(ProgramUnderTest):
    def __init__(self, workdir, monitors):
        self.workdir = workdir
        self.monitors = monitors
        self.processes = []
        entry = pwd.getpwnam(UNPRIVILEGED_USER)
        self.user = (entry.pw_uid, entry.pw_gid)
        self.program = None

    def __enter__(self):
        try:
            return self._start()
        except BaseException:
            # A session that failed to start leaves nothing running either.
            self.__exit__(None, None, None)
            raise

    def _start(self):
        shutil.rmtree(self.workdir, ignore_errors=True)
        os.makedirs(self.workdir)
        os.chown(self.workdir, *self.user)
        self.workdir, self.temporary = private_workdir(self.user, self.workdir)
        self.runtime = os.path.join(self.workdir, "runtime")
        self.home = os.path.join(self.workdir, "home")
        self.tool = reachable_file(self.user, TOOL, os.path.join(self.workdir, "bin"))
        for path in (self.workdir, self.runtime, self.home, os.path.join(self.workdir, "run-dbus"),
                     os.path.join(self.workdir, "run-systemd")):
            os.makedirs(path, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        for path in (self.workdir, self.runtime, self.home):
            os.chown(path, *self.user)
        # No logind and a system bus of our own, in this mount namespace only.
        subprocess.run(["mount", "--bind", os.path.join(self.workdir, "run-systemd"), "/run/systemd"], check=True)
        subprocess.run(["mount", "--bind", os.path.join(self.workdir, "run-dbus"), "/run/dbus"], check=True)
        self._background(["dbus-daemon", "--system", "--nofork", "--nopidfile"], "system-bus.log", as_user=False)
        wait_for(lambda: os.path.exists("/run/dbus/system_bus_socket"), "the system bus did not start", 5)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CURRENT_DESKTOP": "GNOME",
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.runtime}/bus",
            "LANG": "C.UTF-8",
        }
        self._background(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                          f"--address={self.env['DBUS_SESSION_BUS_ADDRESS']}"], "session-bus.log")
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, "bus")), "the session bus did not start", 5)
        # No banner over the picture, no blinking cursor in the overview's search entry.
        self.run("gsettings", "set", "org.gnome.desktop.notifications", "show-banners", "false")
        self.run("gsettings", "set", "org.gnome.desktop.interface", "cursor-blink", "false")
        wanted = self._write_monitors_config()
        virtual = [arg for m in self.monitors for arg in ("--virtual-monitor", f"{m.width}x{m.height}")]
        self.shell = self._background(["gnome-shell", "--headless", "--wayland", "--no-x11"] + virtual,
                                      "gnome-shell.log")
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, "wayland-0")) or self.shell.poll() is not None,
                 "gnome-shell opened no Wayland socket", START_TIMEOUT)
        assert self.shell.poll() is None, "gnome-shell did not start:\n" + self.log()
        self.env["WAYLAND_DISPLAY"] = "wayland-0"
        self.run("dbus-update-activation-environment", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_CURRENT_DESKTOP",
                 "HOME")
        # Host programs (app id "") may take screenshots without a dialog.
        self.run("gdbus", "call", "--session", "--dest", "org.freedesktop.impl.portal.PermissionStore",
                 "--object-path", "/org/freedesktop/impl/portal/PermissionStore", "--method",
                 "org.freedesktop.impl.portal.PermissionStore.SetPermission", "screenshot", "true", "screenshot", "",
                 "['yes']")
        wait_for(self._screenshot_works, "gnome-shell took no screenshot", START_TIMEOUT)
        self._check_monitors(wanted)
        # It shows the desktop a moment, then glides into its overview.
        wait_for(self._overview_settled, "gnome-shell did not settle in its overview", START_TIMEOUT)
        return self

    def _write_monitors_config(self):
        """Each monitor at its scale and transform, side by side from the
        left in physical pixels as seen (mutter's layout without the
        experimental logical one), in the file mutter reads as it starts,
        as a user's monitors come up at login. Changed while the shell runs
        (ApplyMonitorsConfig), a turned monitor keeps, in headless mutter,
        the part below the old height unpainted until something covers it."""
        logical, x = [], 0
        rotation = {0: "normal", 1: "left", 2: "upside_down", 3: "right"}
        for i, m in enumerate(self.monitors):
            logical.append(f"""    <logicalmonitor>
      <x>{x}</x><y>0</y><scale>{m.scale}</scale>{"<primary>yes</primary>" if i == 0 else ""}
      <transform><rotation>{rotation[m.transform]}</rotation><flipped>no</flipped></transform>
      <monitor>
        <monitorspec><connector>Meta-{i}</connector><vendor>MetaVendor</vendor>
          <product>MetaVirtualMonitor</product><serial>0x{i:02x}</serial></monitorspec>
        <mode><width>{m.width}</width><height>{m.height}</height><rate>60.000</rate></mode>
      </monitor>
    </logicalmonitor>
""")
            x += m.seen[0]
        config = os.path.join(self.home, ".config")
        os.makedirs(config, exist_ok=True)
        os.chown(config, *self.user)
        path = os.path.join(config, "monitors.xml")
        with open(path, "w") as f:
            f.write('<monitors version="2">\n  <configuration>\n' + "".join(logical) +
                    "  </configuration>\n</monitors>\n")
        os.chown(path, *self.user)
        return x, max(m.seen[1] for m in self.monitors)

    def _check_monitors(self, wanted):
        """Mutter took the monitors as the file gives them: the screen is
        `wanted` in size, each logical monitor at its place, scale and transform."""
        shot = self.screenshot()
        assert (shot.width, shot.height) == wanted, \
            f"mutter did not take the monitors' layout: {shot.width}x{shot.height}, not {wanted[0]}x{wanted[1]}"
        state = self.run("gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig", "--object-path",
                         "/org/gnome/Mutter/DisplayConfig", "--method",
                         "org.gnome.Mutter.DisplayConfig.GetCurrentState").stdout.decode()
        # Its logical monitors: (x, y, scale, transform, primary, [(connector, ...)]).
        placed = {int(i): (int(x), int(y), float(scale), int(transform), primary == "true") for x, y, scale, transform,
                  primary, i in re.findall(r"\((\d+), (\d+), ([\d.]+), (?:uint32 )?(\d+), (true|false), "
                                           r"\[\('Meta-(\d+)'", state)}
        x = 0
        for i, m in enumerate(self.monitors):
            wanted_place = (x, 0, float(m.scale), m.transform, i == 0)
            assert placed.get(i) == wanted_place, f"mutter put Meta-{i} at {placed.get(i)}, not {wanted_place}"
            x += m.seen[0]

    def _overview_active(self):
        return b"true" in self.run("gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                                   "/org/gnome/Shell", "--method", "org.freedesktop.DBus.Properties.Get",
                                   "org.gnome.Shell", "OverviewActive", check=False).stdout

    def _overview_settled(self):
        if not self._overview_active():
            return False
        before = self.screenshot()
        time.sleep(0.5)
        return self.screenshot().rows == before.rows

    def __exit__(self, *exc):
        # Each was started in a session of its own, with what its bus started for it.
        for process in reversed(self.processes):
            end_group(process)
        if getattr(self, "temporary", False):
            shutil.rmtree(self.workdir, ignore_errors=True)

    def _as_user(self, argv):
        uid, gid = self.user
        return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "--"] + list(argv)

    def _background(self, argv, log_name, as_user=True):
        log = open(os.path.join(self.workdir, log_name), "wb")
        process = subprocess.Popen(self._as_user(argv) if as_user else argv,
                                   env=getattr(self, "env", None) or {"PATH": os.environ.get("PATH", "")},
                                   stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        self.processes.append(process)
        return process

    def log(self):
        with open(os.path.join(self.workdir, "gnome-shell.log"), errors="replace") as f:
            return f.read()[-3000:]

    def run(self, *argv, check=True):
        result = subprocess.run(self._as_user(argv), env=self.env, capture_output=True, timeout=20)
        if check and result.returncode != 0:
            raise AssertionError(f"{argv} failed: {result.stderr.decode(errors='replace')}")
        return result

    def _screenshot_works(self):
        try:
            self.screenshot()
            return True
        except AssertionError:
            return False

    def screenshot(self, name=None):
        path = os.path.join(self.workdir, f"shot-{name or 'probe'}.png")
        self.run("gjs", self.tool, "screenshot", path)
        data = subprocess.run(["convert", path, "ppm:-"], capture_output=True, check=True).stdout
        if name is None:
            os.remove(path)
        return PpmImage(data)

    def press(self, keysym):
        self.run("gjs", self.tool, "key", str(keysym))

    def start_program(self, argv, extra_env):
        settings = [f"{k}={v}" for k, v in extra_env.items()]
        self.program_err = open(os.path.join(self.workdir, "program.err"), "w+b")
        self.program_started = time.monotonic()
        program = [reachable_file(self.user, argv[0], os.path.join(self.workdir, "bin"))] + list(argv[1:])
        self.program = subprocess.Popen(self._as_user(["env"] + settings + program), env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=self.program_err)
        self.processes.append(self.program)


    def screenshots_left(self):
        return [p for pattern in ("Screenshot*.png", "Pictures/Screenshot*.png", "*/Screenshot*.png")
                for p in glob.glob(os.path.join(self.home, pattern))]


def primary_part(shot, width, height):
    """The primary monitor's part of a screenshot of them all: its top left."""
    part = PpmImage.__new__(PpmImage)
    part.width, part.height = width, height
    part.rows = [row[:width * 3] for row in shot.rows[:height]]
    return part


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


def run(args, case):
    width, height = case.primary
    tile_w, tile_h = tile_size(width, height)
    env = {}
    if args.faketime and os.path.exists(args.faketime):
        env = {"FAKETIME": FAKETIME, "FAKETIME_DONT_FAKE_MONOTONIC": "1", "NO_FAKE_STAT": "1", "TZ": "UTC",
               "LD_PRELOAD": args.faketime}
    else:
        raise AssertionError("libfaketime is not installed")
    with GnomeSession(os.path.join(args.out, case.name), case.monitors) as session:
        # GNOME starts in its overview: that is the picture to expect. Its
        # clock must not turn to the next minute between the two pictures.
        wait_for(lambda: time.localtime().tm_sec < 45, "", 20)
        desktop = primary_part(session.screenshot("desktop"), width, height)
        session.start_program([args.jumbrel], env)
        time.sleep(2.0)
        assert session.program.poll() is None, f"jumbrel ended: {session.program_stderr()}"
        session.press(ESCAPE)  # out of the overview, as the user would

        def observe(name):
            shot = primary_part(session.screenshot(name), width, height)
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
        code = session.program.wait(EXIT_TIMEOUT)
        assert code == 0, f"exit code {code}, wanted 0; stderr: {session.program_stderr()}"
        assert session.program_stderr() == "", f"stderr: {session.program_stderr()!r}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--jumbrel", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--faketime", default="")
    parser.add_argument("case", nargs="?", default="gnome_portal_capture")
    args = parser.parse_args()
    cases = {c.name: c for c in CASES}
    if args.case not in cases:
        print(f"unknown case {args.case}", file=sys.stderr)
        return 2
    tool = missing_tool(("gnome-shell", "gjs", "gdbus", "dbus-daemon", "convert", "unshare"))
    if tool is not None:
        print(f"SKIP: {tool} is not installed", file=sys.stderr)
        return SKIP
    if not os.path.exists("/usr/libexec/xdg-desktop-portal-gnome"):
        print("SKIP: xdg-desktop-portal-gnome is not installed", file=sys.stderr)
        return SKIP
    if os.getuid() != 0:
        print("SKIP: the private system bus needs root", file=sys.stderr)
        return SKIP
    if os.environ.get(IN_NAMESPACE) != "1":
        env = dict(os.environ, **{IN_NAMESPACE: "1"})
        return subprocess.run(["unshare", "-m", "--propagation", "private", sys.executable] + sys.argv,
                              env=env).returncode
    try:
        run(args, cases[args.case])
    except AssertionError as e:
        print(f"FAIL {args.case}: {e}", file=sys.stderr)
        return 1
    print(f"PASS {args.case}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
