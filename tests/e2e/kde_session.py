"""One private headless KDE Plasma for an end-to-end case: kwin_wayland on
a virtual output, turned where the case asks, its own session bus, a
wallpaper whose every cell differs, KDE's desktop portal, and KWin's own
screenshots and window list. kwin, the portal and the program run as an
unprivileged user; everything started is ended by PID.

kwin_wayland is installed with a file capability that an unprivileged
container cannot grant, so it runs from a plain copy; the copy keeps the
name, since kwin's built-in Qt platform plugin accepts no other."""

import glob
import os
import pwd
import shutil
import subprocess
import tempfile
import time

from sway_session import (UNPRIVILEGED_USER, PpmImage, ProgramUnderTest, as_user, end_group, private_workdir,
                          reachable_file, unmount_documents, write_wallpaper)
from xsession import wait_for

START_TIMEOUT = 20.0
SOCKET = "wayland-kde"
PORTAL = "/usr/libexec/xdg-desktop-portal"
SCREENSHOT_TOOL_NAME = "kwin_screenshot"
# Prints, to kwin's log, one line a window and then an end line, each
# marked with the probe's name.
WINDOW_PROBE = """
var clients = workspace.clientList();
for (var i = 0; i < clients.length; i++) {
    var c = clients[i];
    var g = c.frameGeometry;
    print("%(mark)s window|" + c.pid + "|" + c.resourceClass + "|" + c.caption + "|" + c.fullScreen + "|" +
          g.x + "," + g.y + "," + g.width + "," + g.height);
}
print("%(mark)s end");
"""

# A close request, as the window's close button or the taskbar sends it.
CLOSE_PROGRAM = """
var clients = workspace.clientList();
for (var i = 0; i < clients.length; i++) {
    if (clients[i].pid == %(pid)d) clients[i].closeWindow();
}
"""


def portal_kde():
    """Where Debian installs KDE's portal (a folder of the architecture's), or None."""
    found = sorted(glob.glob("/usr/lib/*/libexec/xdg-desktop-portal-kde"))
    return found[0] if found and os.path.exists(PORTAL) else None


class KdeSession(ProgramUnderTest):
    def __init__(self, workdir, width, height, scale=1, rotation="none", screenshot_tool=None):
        """`width` and `height` are the output's logical size, as kwin takes
        them, before the output is turned by `rotation` (kscreen's: none,
        left, inverted, right; left and right stand it on its side)."""
        self.workdir = workdir
        self.width, self.height, self.scale = width, height, scale
        self.rotation = rotation
        self.screenshot_tool = screenshot_tool
        self.processes = []
        self.program = None
        self.scripts = 0
        entry = pwd.getpwnam(UNPRIVILEGED_USER)
        self.user = (entry.pw_uid, entry.pw_gid)

    @property
    def physical_size(self):
        """The output's size in physical pixels, as the user sees it."""
        width, height = round(self.width * self.scale), round(self.height * self.scale)
        return (height, width) if self._quarter else (width, height)

    @property
    def logical_size(self):
        """The output's size in kwin's logical units, as the user sees it."""
        return (self.height, self.width) if self._quarter else (self.width, self.height)

    @property
    def _quarter(self):
        return self.rotation in ("left", "right")

    # -- lifetime -------------------------------------------------------
    def __enter__(self):
        try:
            return self._start()
        except BaseException:
            # A session that failed to start leaves nothing running either.
            self.__exit__(None, None, None)
            raise

    def _start(self):
        unmount_documents(os.path.join(self.workdir, "runtime"))
        shutil.rmtree(self.workdir, ignore_errors=True)
        os.makedirs(self.workdir)
        os.chown(self.workdir, *self.user)
        self.workdir, self.temporary = private_workdir(self.user, self.workdir)
        self.runtime = os.path.join(self.workdir, "runtime")
        self.home = os.path.join(self.workdir, "home")
        self.bindir = os.path.join(self.workdir, "bin")
        # A user's home has its Pictures folder: the portal saves its PNG
        # there and reports a cancelled screenshot when it cannot.
        self.pictures = os.path.join(self.home, "Pictures")
        applications = os.path.join(self.home, ".local", "share", "applications")
        for path in (self.runtime, self.pictures, applications, self.bindir):
            os.makedirs(path, exist_ok=True)
        # The portal's picture of the screen lands in the home: other users
        # may not look into it.
        os.chmod(self.runtime, 0o700)
        os.chmod(self.home, 0o700)
        for path in (self.workdir, self.runtime, self.home, os.path.join(self.home, ".local"),
                     os.path.join(self.home, ".local", "share"), applications, self.pictures):
            os.chown(path, *self.user)
        os.chmod(self.bindir, 0o755)
        kwin = os.path.join(self.bindir, "kwin_wayland")
        shutil.copyfile(shutil.which("kwin_wayland"), kwin)
        os.chmod(kwin, 0o755)
        self.tool = self._copy_tool(self.screenshot_tool)
        # KWin hands its screenshots only to executables a desktop file grants them.
        with open(os.path.join(applications, "jumbrel-e2e-screenshot.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=End-to-end screenshots\nNoDisplay=true\n"
                    f"Exec={self.tool}\n"
                    "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2,org.kde.kwin.Screenshot\n")
        self.wallpaper = os.path.join(self.workdir, "wallpaper.png")
        write_wallpaper(self.wallpaper, *self.physical_size)
        os.chown(self.wallpaper, *self.user)

        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CURRENT_DESKTOP": "KDE",
            "DBUS_SESSION_BUS_ADDRESS": f"unix:path={self.runtime}/bus",
            "LANG": "C.UTF-8",
        }
        self._background(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                          f"--address={self.env['DBUS_SESSION_BUS_ADDRESS']}"], "session-bus.log")
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, "bus")), "the session bus did not start", 5)
        self.kwin = self._background([kwin, "--virtual", "--width", str(self.width), "--height", str(self.height),
                                      "--scale", str(self.scale), "--no-lockscreen", "--no-global-shortcuts",
                                      "--no-kactivities", "--socket", SOCKET], "kwin.log")
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, SOCKET)) or self.kwin.poll() is not None,
                 "kwin opened no Wayland socket", START_TIMEOUT)
        assert self.kwin.poll() is None, "kwin did not start:\n" + self.log()
        self.env["WAYLAND_DISPLAY"] = SOCKET
        wait_for(self._screenshot_works, "kwin took no screenshot", START_TIMEOUT)
        if self.rotation != "none":
            self._rotate()
        self._background(["swaybg", "-i", self.wallpaper, "-m", "fill"], "swaybg.log")
        wait_for(self._shows_wallpaper, "the wallpaper did not show", START_TIMEOUT)
        return self

    def _rotate(self):
        """The output turned as a user turns it in the display settings,
        through KWin's output management, before the wallpaper shows."""
        self.run("env", "QT_QPA_PLATFORM=wayland", "kscreen-doctor", f"output.Virtual-0.rotation.{self.rotation}",
                 timeout=30)
        wanted = self.physical_size

        def turned():
            # kwin may cancel a screenshot asked for while its output changes.
            try:
                shot = self.screenshot()
            except AssertionError:
                return False
            return (shot.width, shot.height) == wanted
        wait_for(turned, f"kwin did not turn its output {self.rotation}: not {wanted[0]}x{wanted[1]}", START_TIMEOUT)

    def _copy_tool(self, path):
        copy = os.path.join(self.bindir, SCREENSHOT_TOOL_NAME)
        shutil.copyfile(path, copy)
        os.chmod(copy, 0o755)
        return copy

    def __exit__(self, *exc):
        # Each was started in a session of its own, with what its bus started for it.
        for process in reversed(self.processes):
            end_group(process)
        if hasattr(self, "runtime"):
            unmount_documents(self.runtime)
        if getattr(self, "temporary", False):
            shutil.rmtree(self.workdir, ignore_errors=True)

    def _background(self, argv, log_name, extra_env=None):
        log = open(os.path.join(self.workdir, log_name), "wb")
        process = subprocess.Popen(as_user(self.user, argv), env=dict(self.env, **(extra_env or {})),
                                   stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        self.processes.append(process)
        return process

    def log(self):
        with open(os.path.join(self.workdir, "kwin.log"), errors="replace") as f:
            return f.read()

    def run(self, *argv, check=True, timeout=20):
        result = subprocess.run(as_user(self.user, argv), env=self.env, capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError(f"{argv} failed: {result.stderr.decode(errors='replace')}")
        return result

    # -- the desktop portal -----------------------------------------------
    def start_portals(self, frontend=True):
        """KDE's portal on the session bus, and the desktop portal in front
        of it; without `frontend`, the bus starts the desktop portal for the
        first request, as a Plasma session does."""
        self.run("dbus-update-activation-environment", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_CURRENT_DESKTOP",
                 "HOME")
        self._background([portal_kde()], "portal-kde.log", {"QT_QPA_PLATFORM": "wayland"})
        wanted = [b"org.freedesktop.impl.portal.desktop.kde"]
        if frontend:
            self._background([PORTAL], "portal.log")
            wanted.append(b"org.freedesktop.portal.Desktop")

        def names():
            return self.run("dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames", check=False).stdout
        wait_for(lambda: all(name in names() for name in wanted), "the portal did not start", START_TIMEOUT)

    def pictures_left(self):
        """The screenshots the portal left in the home folder."""
        found = []
        for folder, _, files in os.walk(self.home):
            found += [os.path.join(folder, f) for f in files if f.lower().endswith(".png")]
        return found

    # -- screenshots and windows ---------------------------------------------
    def _screenshot_works(self):
        try:
            self.screenshot()
            return True
        except AssertionError:
            return False

    def _shows_wallpaper(self):
        # Near the corner, not on it: kwin scales swaybg's buffer to a
        # fractional output, and blends the outermost pixels.
        # On a turned output kwin cancels a screenshot asked for as the
        # wallpaper's first frame comes.
        try:
            shot = self.screenshot()
        except AssertionError:
            return False
        return shot.rgb(shot.width - 8, shot.height - 8)[1] > 200

    def screenshot(self, name=None, as_portal=False):
        """KWin's picture of the output in physical pixels, kept in memory
        only (`name` says what it is for). Without the pointer; or, with
        `as_portal`, taken the way KDE's portal takes it, pointer and all."""
        result = self.run(*([self.tool] + (["--portal"] if as_portal else [])), check=False)
        if result.returncode != 0:
            raise AssertionError(f"kwin's screenshot failed: {result.stderr.decode(errors='replace')}")
        return PpmImage(result.stdout)

    def _run_script(self, source, **values):
        """Runs a KWin script, whose print()s go to kwin's log. The source
        is a %-template of `values` and of its own name, `mark`."""
        self.scripts += 1
        name = f"jumbrel-e2e-{self.scripts}"
        path = os.path.join(self.workdir, f"{name}.js")
        with open(path, "w") as f:
            f.write(source % dict(values, mark=name))
        os.chmod(path, 0o644)
        self._scripting("loadScript", f"string:{path}", f"string:{name}")
        self._scripting("start")
        return name

    def _scripting(self, method, *args, check=True):
        return self.run("dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting",
                        f"org.kde.kwin.Scripting.{method}", *args, check=check)

    def windows(self):
        """(pid, resource class, caption, fullscreen, (x, y, w, h)) of every
        window kwin manages, in logical coordinates."""
        name = self._run_script(WINDOW_PROBE)
        wait_for(lambda: f"{name} end" in self.log(), "kwin's script listed no windows", 5)
        self._scripting("unloadScript", f"string:{name}", check=False)
        found = []
        for line in self.log().splitlines():
            if f"{name} window|" in line:
                pid, resource_class, caption, fullscreen, geometry = line.split(f"{name} window|", 1)[1].split("|")
                found.append((int(pid), resource_class, caption, fullscreen == "true",
                              tuple(int(v) for v in geometry.split(","))))
        return found

    def program_windows(self):
        return [w for w in self.windows() if self.program is not None and w[0] == self.program.pid]

    def request_close(self):
        self._run_script(CLOSE_PROGRAM, pid=self.program.pid)

    # -- the program ----------------------------------------------------
    def start_program(self, argv, extra_env):
        settings = [f"{k}={v}" for k, v in extra_env.items()]
        self.program_err = tempfile.TemporaryFile()
        program = [reachable_file(self.user, argv[0], self.bindir)] + list(argv[1:])
        self.program_started = time.monotonic()
        # exec: the program keeps env's PID, the one kwin lists its windows by.
        self.program = subprocess.Popen(as_user(self.user, ["env"] + settings + program), env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=self.program_err)
        self.processes.append(self.program)
        return self.program

