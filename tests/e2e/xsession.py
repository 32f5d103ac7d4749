"""One private X session for an end-to-end case: its own Xvfb, the known
desktop, optionally openbox, the program under test, and the screenshots
and window properties a user would see. Everything it starts it ends by PID."""

import os
import re
import select
import signal
import subprocess
import time

SERVER_START_TIMEOUT = 10.0
WINDOW_TIMEOUT = 10.0


def wait_for(condition, message, timeout=5.0):
    """Polls `condition` until it holds, or fails with `message`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError(message)


class XwdImage:
    """A screenshot as xwd writes it: rows of raw pixels in the server's format."""

    def __init__(self, data):
        fields = [int.from_bytes(data[i:i + 4], "big") for i in range(0, 100, 4)]
        header_size = fields[0]
        self.depth = fields[3]
        self.width, self.height = fields[4], fields[5]
        self.msb_first = fields[7] == 1
        self.bits_per_pixel = fields[11]
        self.bytes_per_line = fields[12]
        self.masks = fields[14:17]
        colours = fields[19]
        start = header_size + colours * 12
        self.bpp = self.bits_per_pixel // 8
        self.rows = [data[start + y * self.bytes_per_line:start + y * self.bytes_per_line + self.width * self.bpp]
                     for y in range(self.height)]

    def raw(self, x, y):
        return int.from_bytes(self.rows[y][x * self.bpp:(x + 1) * self.bpp], "big" if self.msb_first else "little")

    def rgb(self, x, y):
        """The pixel as (r, g, b), each channel scaled to 0..255."""
        value = self.raw(x, y)
        out = []
        for mask in self.masks:
            shift = (mask & -mask).bit_length() - 1
            top = mask >> shift
            out.append(((value & mask) >> shift) * 255 // top)
        return tuple(out)

    def block(self, left, top, right, bottom):
        return [row[left * self.bpp:right * self.bpp] for row in self.rows[top:bottom]]


class XSession:
    def __init__(self, workdir, width, height, depth=24, server_args=(), window_manager=False):
        self.workdir = workdir
        self.width, self.height, self.depth = width, height, depth
        self.server_args = list(server_args)
        self.window_manager = window_manager
        self.processes = []
        self.server = None
        self.display = None
        self.program = None
        self.xclient = None  # the tests' own X client, once the desktop is painted
        self.program_err = None

    # -- lifetime -------------------------------------------------------
    def __enter__(self):
        os.makedirs(self.workdir, exist_ok=True)
        self._start_server()
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.kill()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        if self.program_err:
            self.program_err.close()
        return False

    def env(self, **extra):
        # Nothing of a Wayland session the tests may run in: the program would
        # take that compositor instead of this X server.
        left_out = ("LD_PRELOAD", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR")
        env = {k: v for k, v in os.environ.items() if not k.startswith("FAKETIME") and k not in left_out}
        env["DISPLAY"] = self.display
        env["HOME"] = self.workdir  # openbox and friends read no user configuration
        env.update(extra)
        return env

    def _start_server(self):
        read_end, write_end = os.pipe()
        args = ["Xvfb", "-displayfd", str(write_end), "-noreset", "-dpi", "96", "-nolisten", "tcp",
                "-screen", "0", f"{self.width}x{self.height}x{self.depth}"] + self.server_args
        log = open(os.path.join(self.workdir, "xvfb.log"), "wb")
        self.server = subprocess.Popen(args, pass_fds=(write_end,), stdout=log, stderr=log)
        self.processes.append(self.server)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + SERVER_START_TIMEOUT
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
                raise AssertionError("Xvfb did not report its display")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise AssertionError("Xvfb ended before reporting its display")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    # -- helpers --------------------------------------------------------
    def run(self, *args, check=True, **kwargs):
        return subprocess.run(list(args), env=self.env(), check=check, capture_output=True, text=True,
                              timeout=30, **kwargs)

    def paint_desktop(self, xclient):
        self.xclient = xclient
        self.run(xclient, "desktop")

    def start_window_manager(self):
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env(), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        self.processes.append(wm)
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

    def start_program(self, jumbrel, **env):
        self.program_err = open(os.path.join(self.workdir, "jumbrel.stderr"), "w+")
        self.program_started = time.monotonic()
        self.program = subprocess.Popen([jumbrel], env=self.env(**env), stdout=subprocess.DEVNULL,
                                        stderr=self.program_err)
        self.processes.append(self.program)

    def program_stderr(self):
        self.program_err.flush()
        self.program_err.seek(0)
        return self.program_err.read()

    def wait_exit(self, timeout):
        try:
            return self.program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"jumbrel still runs {timeout} s later")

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
        data = subprocess.run(["xwd", "-root", "-silent"], env=self.env(), check=True, capture_output=True,
                              timeout=30).stdout
        if name:
            with open(os.path.join(self.workdir, name + ".xwd"), "wb") as f:
                f.write(data)
        return XwdImage(data)

    def kill_server(self):
        self.server.send_signal(signal.SIGKILL)
        self.server.wait(timeout=5)


def window_geometry(xwininfo_text):
    def field(name):
        return int(re.search(rf"{name}:\s+(-?\d+)", xwininfo_text).group(1))
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"))
