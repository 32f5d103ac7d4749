"""One private X session for an end-to-end case: its own Xvfb (or Xorg on
its dummy driver, for a screen of several outputs), the known
desktop, optionally openbox, the program under test, and the screenshots
and window properties a user would see. When the tests run as root, the X
server, the window manager, the program and every tool run as the
unprivileged user. Everything it starts it ends by PID."""

import os
import re
import signal
import time

from images import XwdImage
from session import Session, start_xorg_dummy, start_xvfb, unprivileged_user

WINDOW_TIMEOUT = 10.0


class XSession(Session):
    """An Xvfb of the case's size, depth and settings (or, with `outputs`,
    an Xorg of its dummy driver with a screen of up to that size), its
    clients taking the caller's environment but for that of another display."""

    LOG_NAME = "xvfb.log"

    def __init__(self, workdir, width, height, depth=24, server_args=(), window_manager=False, outputs=False):
        super().__init__(workdir, unprivileged_user())
        self.width, self.height, self.depth = width, height, depth
        self.server_args = list(server_args)
        # Xorg's dummy driver in place of Xvfb: a server of several RandR outputs.
        self.outputs = outputs
        self.window_manager = window_manager
        self.server = None
        self.display = None
        self.xclient = None  # the tests' own X client, once the desktop is painted

    def _start(self):
        self._fresh_workdir()
        with open(os.path.join(self.workdir, self.LOG_NAME), "wb") as log:
            if self.outputs:
                self.server, self.display = start_xorg_dummy(self.width, self.height, self.depth, self.workdir, log,
                                                             self.user)
            else:
                self.server, self.display = start_xvfb(self.width, self.height, self.depth, log, self.server_args,
                                                       self.user)
        self.processes.append(self.server)
        # Nothing of a Wayland session the tests may run in: the program would
        # take that compositor instead of this X server.
        left_out = ("LD_PRELOAD", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("FAKETIME") and k not in left_out}
        self.env["DISPLAY"] = self.display
        self.env["HOME"] = self.workdir  # openbox and friends read no user configuration

    # -- helpers --------------------------------------------------------
    def paint_desktop(self, xclient):
        self.xclient = self.reachable(xclient)
        self.run(self.xclient, "desktop")

    def start_window_manager(self):
        self.background(["openbox", "--sm-disable"], "openbox.log")
        deadline = time.monotonic() + WINDOW_TIMEOUT
        while time.monotonic() < deadline:
            out = self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).stdout
            if "window id" in out:
                # Announced is not yet managing: a window mapped in the first
                # moments may never be managed, so wait until one is.
                if self.xclient:
                    self.run(self.xclient, "wm-ready")
                return
            time.sleep(0.05)
        raise AssertionError("openbox did not start")

    def main_window(self):
        """The program's top-level client window once it is viewable, and its geometry."""
        deadline = time.monotonic() + WINDOW_TIMEOUT
        while time.monotonic() < deadline:
            if self.program.poll() is not None:
                raise AssertionError(f"jumbrel ended early with {self.program.returncode}: {self.program_stderr()}")
            found = self.run("xdotool", "search", "--classname", "^jumbrel$", check=False).stdout.split()
            for window in found:
                info = self.run("xwininfo", "-id", window, check=False).stdout
                if "IsViewable" in info:
                    return int(window), window_geometry(info)
            time.sleep(0.05)
        raise AssertionError("no viewable window of jumbrel")

    def properties(self, window):
        return self.run("xprop", "-id", str(window)).stdout

    def screenshot(self, name=None):
        data = self.capture("-root")
        if name:
            with open(os.path.join(self.workdir, name + ".xwd"), "wb") as f:
                f.write(data)
        return XwdImage(data)

    def capture(self, *what):
        """xwd's picture of `what` (-root, or -id and a window), as bytes."""
        return self.run("xwd", "-silent", *what, text=False).stdout

    def kill_server(self):
        self.server.send_signal(signal.SIGKILL)
        self.server.wait(timeout=5)


def window_geometry(xwininfo_text):
    def field(name):
        return int(re.search(rf"{name}:\s+(-?\d+)", xwininfo_text).group(1))
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))
