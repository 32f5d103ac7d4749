"""One private headless KDE Plasma for an end-to-end case: kwin_wayland on
a virtual output, turned where the case asks, its own session bus, a
wallpaper whose every cell differs, KDE's desktop portal, and KWin's own
screenshots and window list. kwin, the portal and the program run as an
unprivileged user; everything started is ended by PID.

kwin_wayland is installed with a file capability that an unprivileged
container cannot grant, so it runs from a plain copy; the copy keeps the
name, since kwin's built-in Qt platform plugin accepts no other."""

import glob
import json
import os
import re
import shutil
import subprocess
import sys

from case_main import Skip
from images import PpmImage, write_wallpaper
from session import Session, reachable_file, unprivileged_user, wait_for

START_TIMEOUT = 20.0
SOCKET = "wayland-kde"
PORTAL = "/usr/libexec/xdg-desktop-portal"
PORTAL_KDE_NAME = "org.freedesktop.impl.portal.desktop.kde"
# Where in the runtime folder the session bus looks first for the services it starts.
SERVICE_DIR = "dbus-1/services"
SCREENSHOT_TOOL_NAME = "kwin_screenshot"
# kwin_screenshot's exit code when KWin closed the pipe before the whole
# picture came; and how often a screenshot is taken again for it.
SHORT_PICTURE = 3
SHOT_ATTEMPTS = 5
# What a Plasma login sets besides the desktop's name.
SESSION_NAMES = ("XDG_SESSION_TYPE", "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "XDG_MENU_PREFIX")
# Plasma 6 lists the windows with windowList(), 5.27 with clientList().
WINDOWS = "(workspace.windowList ? workspace.windowList() : workspace.clientList())"
# Prints, to kwin's log, one line a window and then an end line, each
# marked with the probe's name.
WINDOW_PROBE = """
var clients = %(windows)s;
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
var clients = %(windows)s;
for (var i = 0; i < clients.length; i++) {
    if (clients[i].pid == %(pid)d) clients[i].closeWindow();
}
"""


def plasma_version(kwin):
    """The major version of the Plasma that `kwin` (a plain copy) belongs to."""
    out = subprocess.run([kwin, "--version"], capture_output=True, text=True).stdout.split()
    return int(out[-1].split(".")[0]) if out and out[-1][:1].isdigit() else 5


def plasma_session_env(version):
    """What a Plasma login sets. KDE's service cache reads the menu its
    prefix names; without one, KWin finds no desktop file of the portal's
    and refuses it its screenshots."""
    env = {"XDG_SESSION_TYPE": "wayland", "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": str(version)}
    if os.path.exists("/etc/xdg/menus/plasma-applications.menu"):
        env["XDG_MENU_PREFIX"] = "plasma-"
    return env


def portal_kde():
    """Where Debian installs KDE's portal (a folder of the architecture's), or None."""
    found = sorted(glob.glob("/usr/lib/*/libexec/xdg-desktop-portal-kde"))
    return found[0] if found and os.path.exists(PORTAL) else None


class KdeSession(Session):
    LOG_NAME = "kwin.log"
    LOG_TAIL = None   # the window probes read it whole

    def __init__(self, workdir, width, height, scale=1, rotation="none", screenshot_tool=None, software_gl="",
                 whole_pipes="", pipe_count=""):
        """`width` and `height` are the output's logical size, as kwin takes
        them, before the output is turned by `rotation` (kscreen's: none,
        left, inverted, right; left and right stand it on its side).
        `software_gl` is the library that lets kwin 6 composite with OpenGL
        in software where there is no GPU; `whole_pipes`, the one that has
        kwin 6 wait until a pipe takes its whole screenshot; `pipe_count`,
        the one that has Plasma 6's portal say how much of each reached it."""
        super().__init__(workdir, unprivileged_user())
        self.width, self.height, self.scale = width, height, scale
        self.rotation = rotation
        self.screenshot_tool = screenshot_tool
        self.software_gl = software_gl
        self.whole_pipes = whole_pipes
        self.pipe_count = pipe_count
        self.plasma = None
        self.scripts = 0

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
    def picture_bytes(self):
        """The size of KWin's raw picture of the output: 4 bytes a pixel."""
        width, height = self.physical_size
        return width * height * 4

    @property
    def composites_in_software(self):
        """kwin 6 composites with OpenGL only on a DRM device, and takes no
        screenshots otherwise: without one, Mesa's software renderer stands in."""
        return self.plasma >= 6 and not glob.glob("/dev/dri/renderD*")

    @property
    def _quarter(self):
        return self.rotation in ("left", "right")

    # -- lifetime -------------------------------------------------------
    def _start(self):
        self._fresh_workdir()
        self.runtime = self._own_folder(os.path.join(self.workdir, "runtime"))
        # The portal's picture of the screen lands in the home: other users
        # may not look into it. A user's home has its Pictures folder: the
        # portal saves its PNG there and reports a cancelled screenshot when
        # it cannot.
        self.home = self._own_folder(os.path.join(self.workdir, "home"))
        self.pictures = self._own_folder(os.path.join(self.home, "Pictures"))
        applications = os.path.join(self.home, ".local", "share", "applications")
        for path in (os.path.join(self.home, ".local"), os.path.join(self.home, ".local", "share"), applications):
            self._own_folder(path, 0o755)
        self.bindir = os.path.join(self.workdir, "bin")
        os.makedirs(self.bindir, exist_ok=True)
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

        self.plasma = plasma_version(kwin)
        self.env = self.base_env(self.home, XDG_CURRENT_DESKTOP="KDE", **plasma_session_env(self.plasma))
        if self.plasma >= 6:
            self._write_output_config()
            self._count_portal_reads()
        self.start_session_bus()
        # Before kwin, as a Plasma login does: kwin 6 has the bus start the
        # desktop portal, and that KDE's, as it starts; both must find the
        # desktop and the display kwin is about to open.
        self._pass_on_session()
        preload = []
        if self.plasma >= 6 and self.whole_pipes:
            preload.append(reachable_file(self.user, self.whole_pipes, self.bindir))
        if self.composites_in_software:
            if not self.software_gl:
                raise Skip("kwin 6 takes screenshots only when it composites with OpenGL, and there is no GPU",
                           installable=False)
            if self._quarter:
                raise Skip("kwin 6 composited in software (no GPU here) draws a turned output only as tall as "
                           "its upright mode: the rows below repeat the last one", installable=False)
            preload.append(reachable_file(self.user, self.software_gl, self.bindir))
        kwin_env = {"LD_PRELOAD": " ".join(preload)} if preload else {}
        self.kwin = self.background([kwin, "--virtual", "--width", str(self.width), "--height", str(self.height),
                                     "--scale", str(self.scale), "--no-lockscreen", "--no-global-shortcuts",
                                     "--no-kactivities", "--socket", SOCKET], self.LOG_NAME, kwin_env)
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, SOCKET)) or self.kwin.poll() is not None,
                 "kwin opened no Wayland socket", START_TIMEOUT)
        assert self.kwin.poll() is None, "kwin did not start:\n" + self.log()
        self.env["WAYLAND_DISPLAY"] = SOCKET
        try:
            wait_for(lambda: self.screenshot_or_none() is not None, "kwin took no screenshot", START_TIMEOUT)
        except AssertionError:
            if self.composites_in_software:
                raise Skip("kwin 6 takes screenshots only when it composites with OpenGL: there is no GPU, "
                           "and Mesa's software renderer did not stand in for one", installable=False) from None
            raise
        if self.rotation != "none" and self.plasma < 6:
            self._rotate()
        self.background(["swaybg", "-i", self.wallpaper, "-m", "fill"], "swaybg.log")
        # Near the corner, not on it: kwin scales swaybg's buffer to a
        # fractional output, and blends the outermost pixels. On a turned
        # output kwin cancels a screenshot asked for as the wallpaper's first
        # frame comes.
        wait_for(lambda: self.shows_wallpaper(8), "the wallpaper did not show", START_TIMEOUT)

    def _write_output_config(self):
        """The output's scale and turn in the file kwin 6 reads as it
        starts, as a user's display settings come up at login: kwin 6 takes
        --scale only for the size of the output's mode, and gives a new
        output scale 1."""
        transform = {"none": "Normal", "left": "Rotated90", "inverted": "Rotated180", "right": "Rotated270"}
        output = {"connectorName": "Virtual-0", "scale": self.scale, "transform": transform[self.rotation],
                  "mode": {"width": round(self.width * self.scale), "height": round(self.height * self.scale),
                           "refreshRate": 60000}}
        setup = {"lidClosed": False, "outputs": [{"enabled": True, "outputIndex": 0, "position": {"x": 0, "y": 0},
                                                 "priority": 0}]}
        config = self._own_folder(os.path.join(self.home, ".config"), 0o755)
        path = os.path.join(config, "kwinoutputconfig.json")
        with open(path, "w") as f:
            json.dump([{"name": "outputs", "data": [output]}, {"name": "setups", "data": [setup]}], f)
        os.chown(path, *self.user)

    def _count_portal_reads(self):
        """KDE's portal, as the bus starts it, with pipe_count preloaded: a
        service file of the session's own names the same portal."""
        if not self.pipe_count:
            return
        library = reachable_file(self.user, self.pipe_count, self.bindir)
        self._own_file(self.runtime, f"{SERVICE_DIR}/{PORTAL_KDE_NAME}.service",
                       f"[D-BUS Service]\nName={PORTAL_KDE_NAME}\n"
                       f"Exec=/usr/bin/env LD_PRELOAD={library} {portal_kde()}\n")

    def _rotate(self):
        """The output turned as a user turns it in the display settings,
        through KWin's output management, before the wallpaper shows."""
        self.run("env", "QT_QPA_PLATFORM=wayland", "kscreen-doctor", f"output.Virtual-0.rotation.{self.rotation}",
                 timeout=30)
        wanted = self.physical_size

        def turned():
            # kwin may cancel a screenshot asked for while its output changes.
            shot = self.screenshot_or_none()
            return shot is not None and (shot.width, shot.height) == wanted
        wait_for(turned, f"kwin did not turn its output {self.rotation}: not {wanted[0]}x{wanted[1]}", START_TIMEOUT)

    def _copy_tool(self, path):
        copy = os.path.join(self.bindir, SCREENSHOT_TOOL_NAME)
        shutil.copyfile(path, copy)
        os.chmod(copy, 0o755)
        return copy

    # -- the desktop portal -----------------------------------------------
    def start_portals(self, frontend=True):
        """KDE's portal on the session bus, and the desktop portal in front
        of it; without `frontend`, the bus starts the desktop portal for the
        first request, as a Plasma session does."""
        self._pass_on_session()
        # KDE's part first: the desktop portal of Debian 13 offers only the
        # interfaces whose desktop part it finds as it starts.
        kde_env = {"QT_QPA_PLATFORM": "wayland"}
        if self.pipe_count and self.plasma >= 6:
            kde_env["LD_PRELOAD"] = reachable_file(self.user, self.pipe_count, self.bindir)
        super().start_portals([([portal_kde()], "portal-kde.log", kde_env)],
                              [PORTAL_KDE_NAME], START_TIMEOUT)
        if frontend:
            super().start_portals([([PORTAL], "portal.log", None)], ["org.freedesktop.portal.Desktop"], START_TIMEOUT)
            # It owns its name a moment before it serves Screenshot.
            wait_for(self._portal_offers_screenshot, "the desktop portal offers no Screenshot", START_TIMEOUT)

    def _pass_on_session(self):
        """The services the bus starts on demand see the session's settings,
        and KDE's portal runs on kwin's display."""
        names = ("XDG_RUNTIME_DIR", "XDG_CURRENT_DESKTOP", "HOME") + SESSION_NAMES
        self.run("dbus-update-activation-environment", *(name for name in names if name in self.env),
                 f"WAYLAND_DISPLAY={SOCKET}", "QT_QPA_PLATFORM=wayland")

    def _portal_offers_screenshot(self):
        return self.run("dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.portal.Desktop",
                        "/org/freedesktop/portal/desktop", "org.freedesktop.DBus.Properties.Get",
                        "string:org.freedesktop.portal.Screenshot", "string:version", check=False).returncode == 0

    def portal_reads(self):
        """How many bytes of KWin's picture reached KDE's portal, for each
        picture it asked for so far, as pipe_read_count reports them in the
        log of the portal the bus started, or else of the one started here."""
        for log in ("session-bus.log", "portal-kde.log"):
            try:
                with open(os.path.join(self.workdir, log), errors="replace") as f:
                    found = re.findall(r"^pipe_read_count: (\d+) bytes$", f.read(), re.M)
            except OSError:
                continue
            if found:
                return [int(n) for n in found]
        return []

    def pictures_left(self):
        """The screenshots the portal left in the home folder."""
        found = []
        for folder, _, files in os.walk(self.home):
            found += [os.path.join(folder, f) for f in files if f.lower().endswith(".png")]
        return found

    # -- screenshots and windows ---------------------------------------------
    def screenshot(self, name=None, as_portal=False):
        """KWin's picture of the output in physical pixels, kept in memory
        only (`name` says what it is for). Without the pointer; or, with
        `as_portal`, taken the way KDE's portal takes it, pointer and all.
        KWin 6.3 now and then closes the pipe before the last few kilobytes
        of its picture: such a picture is taken again, and noted."""
        for _ in range(SHOT_ATTEMPTS):
            result = self.run(*([self.tool] + (["--portal"] if as_portal else [])), check=False, text=False)
            stderr = result.stderr.decode(errors="replace")
            if result.returncode != SHORT_PICTURE:
                break
            print(f"note: taken again: {stderr.strip()}", file=sys.stderr)
        if result.returncode != 0:
            raise AssertionError(f"kwin's screenshot failed: {stderr}")
        return PpmImage(result.stdout)

    def _run_script(self, source, **values):
        """Runs a KWin script, whose print()s go to kwin's log. The source
        is a %-template of `values` and of its own name, `mark`."""
        self.scripts += 1
        name = f"jumbrel-e2e-{self.scripts}"
        path = os.path.join(self.workdir, f"{name}.js")
        with open(path, "w") as f:
            f.write(source % dict(values, mark=name, windows=WINDOWS))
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
                # Plasma 6 places windows at fractions of a logical pixel.
                found.append((int(pid), resource_class, caption, fullscreen == "true",
                              tuple(float(v) for v in geometry.split(","))))
        return found

    def program_windows(self):
        return [w for w in self.windows() if self.program is not None and w[0] == self.program.pid]

    def request_close(self):
        self._run_script(CLOSE_PROGRAM, pid=self.program.pid)
