"""One private headless GNOME for an end-to-end case: gnome-shell with the
virtual monitors a case asks for, laid out through mutter's monitors.xml as
a user's come up at login, GNOME's desktop portal on a session bus of its
own, and the shell's own screenshots and keys through gnome_shell_tool.js.
The shell needs a system bus and no logind: the session runs in a private
mount namespace (the case's runner enters it) with an empty /run/systemd and
a fresh /run/dbus, its own system bus there, and the shell, the portal and
the program as an unprivileged user. Everything it starts it ends by PID."""

import glob
import os
import re
import subprocess
import time
from typing import NamedTuple

from images import PpmImage
from session import Session, reachable_file, unprivileged_user, wait_for

START_TIMEOUT = 20.0
TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "gnome_shell_tool.js")


class Monitor(NamedTuple):
    width: int   # its mode, in physical pixels, as the monitor scans it out
    height: int
    scale: int = 1
    transform: int = 0  # mutter's: 0 upright, 1 turned 90° (a portrait monitor)

    @property
    def seen(self):
        """Its size in physical pixels as the user sees it: turned a quarter, width and height trade places."""
        return (self.height, self.width) if self.transform % 2 else (self.width, self.height)

    def laid_out(self, logical):
        """Its size in the layout's units: physical pixels, or in a logical
        layout its size divided by its scale."""
        return tuple(v // self.scale for v in self.seen) if logical else self.seen


def layout(monitors, logical):
    """Each monitor's x, side by side from the left, and the size of a
    screenshot of them all: in a logical layout mutter paints every monitor
    at the highest scale into it."""
    places, x = [], 0
    for m in monitors:
        places.append(x)
        x += m.laid_out(logical)[0]
    factor = max(m.scale for m in monitors) if logical else 1
    return places, (x * factor, max(m.laid_out(logical)[1] for m in monitors) * factor)


class GnomeSession(Session):
    LOG_NAME = "gnome-shell.log"
    LOG_TAIL = 3000

    def __init__(self, workdir, monitors):
        super().__init__(workdir, unprivileged_user())
        self.monitors = monitors

    def _start(self):
        self._fresh_workdir()
        self.runtime = self._own_folder(os.path.join(self.workdir, "runtime"))
        self.home = self._own_folder(os.path.join(self.workdir, "home"), 0o755)
        self.tool = reachable_file(self.user, TOOL, os.path.join(self.workdir, "bin"))
        for path in (os.path.join(self.workdir, "run-dbus"), os.path.join(self.workdir, "run-systemd")):
            os.makedirs(path, exist_ok=True)
        # No logind and a system bus of our own, in this mount namespace only.
        # A machine where neither ever ran (a fresh container) has no place
        # for them yet.
        os.makedirs("/run/systemd", exist_ok=True)
        os.makedirs("/run/dbus", exist_ok=True)
        subprocess.run(["mount", "--bind", os.path.join(self.workdir, "run-systemd"), "/run/systemd"], check=True)
        subprocess.run(["mount", "--bind", os.path.join(self.workdir, "run-dbus"), "/run/dbus"], check=True)
        self.background(["dbus-daemon", "--system", "--nofork", "--nopidfile"], "system-bus.log", privileged=True)
        wait_for(lambda: os.path.exists("/run/dbus/system_bus_socket"), "the system bus did not start", 5)
        # As a GNOME login sets it: GNOME 48's portal offers Screenshot only
        # in a Wayland session.
        self.env = self.base_env(self.home, XDG_CURRENT_DESKTOP="GNOME", XDG_SESSION_TYPE="wayland")
        self.start_session_bus()
        # No banner over the picture, no blinking cursor in the overview's search entry.
        self.run("gsettings", "set", "org.gnome.desktop.notifications", "show-banners", "false")
        self.run("gsettings", "set", "org.gnome.desktop.interface", "cursor-blink", "false")
        # GNOME's own settings decide whether monitors are laid out in
        # logical units (GNOME 48's) or in physical pixels (GNOME 43's).
        features = self.run("gsettings", "get", "org.gnome.mutter", "experimental-features").stdout
        self.logical = "scale-monitor-framebuffer" in features
        wanted = self._write_monitors_config()
        virtual = [arg for m in self.monitors for arg in ("--virtual-monitor", f"{m.width}x{m.height}")]
        self.shell = self.background(["gnome-shell", "--headless", "--wayland", "--no-x11"] + virtual, self.LOG_NAME)
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, "wayland-0")) or self.shell.poll() is not None,
                 "gnome-shell opened no Wayland socket", START_TIMEOUT)
        assert self.shell.poll() is None, "gnome-shell did not start:\n" + self.log()
        self.env["WAYLAND_DISPLAY"] = "wayland-0"
        self.update_activation_environment("XDG_SESSION_TYPE")
        # Host programs (app id "") may take screenshots without a dialog.
        self.run("gdbus", "call", "--session", "--dest", "org.freedesktop.impl.portal.PermissionStore",
                 "--object-path", "/org/freedesktop/impl/portal/PermissionStore", "--method",
                 "org.freedesktop.impl.portal.PermissionStore.SetPermission", "screenshot", "true", "screenshot", "",
                 "['yes']")
        wait_for(lambda: self.screenshot_or_none() is not None, "gnome-shell took no screenshot", START_TIMEOUT)
        self._check_monitors(wanted)
        # It shows the desktop a moment, then glides into its overview.
        wait_for(self._overview_settled, "gnome-shell did not settle in its overview", START_TIMEOUT)

    def _write_monitors_config(self):
        """Each monitor at its scale and transform, side by side from the
        left in the layout's units, in the file mutter reads as it starts,
        as a user's monitors come up at login. Changed while the shell runs
        (ApplyMonitorsConfig), a turned monitor keeps, in headless mutter,
        the part below the old height unpainted until something covers it.
        Returns the size a screenshot of them all has."""
        logical = []
        places, size = layout(self.monitors, self.logical)
        rotation = {0: "normal", 1: "left", 2: "upside_down", 3: "right"}
        for i, (m, x) in enumerate(zip(self.monitors, places)):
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
        config = os.path.join(self.home, ".config")
        os.makedirs(config, exist_ok=True)
        os.chown(config, *self.user)
        path = os.path.join(config, "monitors.xml")
        with open(path, "w") as f:
            f.write('<monitors version="2">\n  <configuration>\n' + "".join(logical) +
                    "  </configuration>\n</monitors>\n")
        os.chown(path, *self.user)
        return size

    def _check_monitors(self, wanted):
        """Mutter took the monitors as the file gives them: the screen is
        `wanted` in size, each logical monitor at its place, scale and transform."""
        shot = self.screenshot()
        assert (shot.width, shot.height) == wanted, \
            f"mutter did not take the monitors' layout: {shot.width}x{shot.height}, not {wanted[0]}x{wanted[1]}"
        state = self.run("gdbus", "call", "--session", "--dest", "org.gnome.Mutter.DisplayConfig", "--object-path",
                         "/org/gnome/Mutter/DisplayConfig", "--method",
                         "org.gnome.Mutter.DisplayConfig.GetCurrentState").stdout
        # Its logical monitors: (x, y, scale, transform, primary, [(connector, ...)]).
        placed = {int(i): (int(x), int(y), float(scale), int(transform), primary == "true") for x, y, scale, transform,
                  primary, i in re.findall(r"\((\d+), (\d+), ([\d.]+), (?:uint32 )?(\d+), (true|false), "
                                           r"\[\('Meta-(\d+)'", state)}
        for i, (m, x) in enumerate(zip(self.monitors, layout(self.monitors, self.logical)[0])):
            wanted_place = (x, 0, float(m.scale), m.transform, i == 0)
            assert placed.get(i) == wanted_place, f"mutter put Meta-{i} at {placed.get(i)}, not {wanted_place}"

    def _overview_active(self):
        return "true" in self.run("gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                                   "/org/gnome/Shell", "--method", "org.freedesktop.DBus.Properties.Get",
                                   "org.gnome.Shell", "OverviewActive", check=False).stdout

    def _overview_settled(self):
        if not self._overview_active():
            return False
        before = self.screenshot()
        time.sleep(0.5)
        return self.screenshot().rows == before.rows

    def screenshot(self, name=None):
        path = os.path.join(self.workdir, f"shot-{name or 'probe'}.png")
        self.run("gjs", self.tool, "screenshot", path)
        data = subprocess.run(["convert", path, "ppm:-"], capture_output=True, check=True).stdout
        if name is None:
            os.remove(path)
        return PpmImage(data)

    def press(self, keysym):
        self.run("gjs", self.tool, "key", str(keysym))

    def screenshots_left(self):
        return [p for pattern in ("Screenshot*.png", "Pictures/Screenshot*.png", "*/Screenshot*.png")
                for p in glob.glob(os.path.join(self.home, pattern))]
