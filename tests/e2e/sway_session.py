"""One private headless sway for an end-to-end case on Wayland, on the
wlroots desktops' session (wlroots_session): its outputs, wallpaper and
window rules in its configuration, and the window tree (swaymsg) a user
would see. sway refuses to run as root, which the session's unprivileged
user takes care of."""

import json
import os
import signal
import socket
import struct
import tempfile

from session import START_TIMEOUT, reachable_file, wait_for
from wlroots_session import WlrootsSession

PORTALS = "/usr/libexec"
# Where the wlr portal writes every screenshot: out.png in the temporary folder.
WLR_PORTAL_FILE = os.path.join(tempfile.gettempdir(), "out.png")


# sway's names of the output transforms that turn the output a quarter.
QUARTER_TURNS = ("90", "270", "flipped-90", "flipped-270")


def seen_size(width, height, transform="normal"):
    """The size a user sees of a mode of width x height: turned a quarter for 90 and 270."""
    return (height, width) if transform in QUARTER_TURNS else (width, height)


def wayland_globals(path, timeout=START_TIMEOUT):
    """The interfaces the Wayland compositor listening at `path` announces:
    wl_display.get_registry and a sync, then the registry's globals until
    the sync's callback is done. Messages are (object, size << 16 | opcode)
    then the arguments, in the machine's byte order; a string is its length
    with the NUL, then its bytes padded to 4."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as conn:
        conn.settimeout(timeout)
        conn.connect(path)
        registry, callback = 2, 3
        conn.sendall(struct.pack("=III", 1, 12 << 16 | 1, registry) + struct.pack("=III", 1, 12 << 16 | 0, callback))
        found, data = set(), b""
        while True:
            while len(data) < 8 or len(data) < struct.unpack_from("=II", data)[1] >> 16:
                more = conn.recv(65536)
                assert more, "the compositor closed the connection before the sync's callback"
                data += more
            sender, word = struct.unpack_from("=II", data)
            size, opcode = word >> 16, word & 0xFFFF
            body, data = data[8:size], data[size:]
            if sender == callback:
                return found
            if sender == registry and opcode == 0:
                length = struct.unpack_from("=I", body, 4)[0]
                found.add(body[8:8 + length - 1].decode())


class SwaySession(WlrootsSession):
    COMPOSITOR = "sway"
    LOG_NAME = "sway.log"
    XWAYLAND = "disable"   # sway's X server for X11 clients, Xwayland: off, or "enable"

    def __init__(self, workdir, width, height, scale=1, transform="normal", position=(0, 0), config=()):
        super().__init__(workdir, width, height, scale)
        self.transform, self.position = transform, position
        self.config = config   # lines of sway's configuration after the session's own

    def seen_size(self):
        return seen_size(self.width, self.height, self.transform)

    # -- lifetime -------------------------------------------------------
    def _start_compositor(self):
        config = os.path.join(self.workdir, "sway.conf")
        with open(config, "w") as f:
            f.write(f"output HEADLESS-1 mode --custom {self.width}x{self.height}@100Hz\n"
                    f"output HEADLESS-1 scale {self.scale}\n"
                    f"output HEADLESS-1 transform {self.transform}\n"
                    f"output HEADLESS-1 pos {self.position[0]} {self.position[1]}\n"
                    f"output HEADLESS-1 bg {self.wallpaper} fill\n"
                    f"xwayland {self.XWAYLAND}\n"
                    "default_border none\n"
                    "focus_follows_mouse no\n")
            f.writelines(line + "\n" for line in self.config)
        self.compositor = self.background(["sway", "--config", config], self.LOG_NAME)
        self.wait_for_socket()
        wait_for(lambda: self._sway_socket() is not None, "sway opened no IPC socket", START_TIMEOUT)
        self.env["SWAYSOCK"] = self._sway_socket()
        self.wait_for_wallpaper()

    def _sway_socket(self):
        for name in os.listdir(self.runtime):
            if name.startswith("sway-ipc.") and name.endswith(".sock"):
                return os.path.join(self.runtime, name)
        return None

    # -- tools ----------------------------------------------------------
    def wayland_globals(self):
        """The interfaces of the globals the compositor announces, read from
        its registry over the Wayland wire as any client would read them."""
        return wayland_globals(os.path.join(self.runtime, self.env["WAYLAND_DISPLAY"]))

    def swaymsg(self, *args):
        return self.run("swaymsg", *args).stdout

    def outputs(self):
        return json.loads(self.run("swaymsg", "-t", "get_outputs", "-r").stdout)

    def tree(self):
        return json.loads(self.run("swaymsg", "-t", "get_tree", "-r").stdout)

    def windows(self):
        """Every application window in sway's tree, the scratchpad's included."""
        found = []

        def visit(node):
            if node.get("app_id") is not None or node.get("pid"):
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                visit(child)
        visit(self.tree())
        return found

    def program_window(self):
        windows = [w for w in self.windows() if w.get("pid") == self.program.pid]
        return windows[0] if windows else None

    def error_boxes(self):
        """The error boxes that show: the program's windows titled with its name."""
        return [w for w in self.windows() if w.get("pid") == self.program.pid and w.get("name") == "jumbrel"]

    # -- the desktop portal -----------------------------------------------
    def start_portals(self):
        """A private session bus with pipewire and the desktop portal on it:
        the wlr portal for the screenshot, the gtk one for the Access
        interface, without which the portal offers no Screenshot."""
        self._start_session_bus()
        self.update_activation_environment()
        self.background(["pipewire"], "pipewire.log")
        super().start_portals([([f"{PORTALS}/xdg-desktop-portal-wlr"], "portal-wlr.log", None),
                               ([f"{PORTALS}/xdg-desktop-portal-gtk"], "portal-gtk.log", None),
                               ([f"{PORTALS}/xdg-desktop-portal"], "portal.log", None)],
                              ["org.freedesktop.portal.Desktop"], START_TIMEOUT)

    def start_fake_portal(self, tool, script):
        """A private session bus with only the tests' own fake portal on it,
        serving `script`; what it is asked goes to fake-portal.log."""
        self._start_session_bus()
        tool = reachable_file(self.user, tool, os.path.join(self.workdir, "bin"))
        self.background([tool, script], "fake-portal.log")
        wait_for(lambda: "ready" in self.fake_portal_events(), "the fake portal did not start", START_TIMEOUT)

    def fake_portal_events(self):
        with open(os.path.join(self.workdir, "fake-portal.log")) as log:
            return log.read().split()

    def _start_session_bus(self):
        self.start_session_bus()
        self.env["XDG_CURRENT_DESKTOP"] = "sway"

    def kill_compositor(self):
        os.killpg(self.compositor.pid, signal.SIGKILL)
        self.compositor.wait()
