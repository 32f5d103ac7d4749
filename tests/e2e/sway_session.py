"""One private headless sway for an end-to-end case on Wayland: its own
runtime folder, a wallpaper whose every cell differs, the program under
test, and the screenshots (grim) and window tree (swaymsg) a user would see.
sway refuses to run as root: as root, the compositor, the program and every
tool run as an unprivileged user. Everything it starts it ends by PID."""

import json
import os
import pwd
import shutil
import signal
import subprocess
import tempfile
import time
import zlib

from xsession import wait_for

START_TIMEOUT = 10.0
# The user the session runs as when the tests run as root.
UNPRIVILEGED_USER = "nobody"


def as_user(user, argv):
    """`argv` run as `user` (uid, gid), or as it is without one."""
    if user is None:
        return list(argv)
    uid, gid = user
    return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "--"] + list(argv)


def end_group(process):
    """Ends a process started in a session of its own and everything it
    started there (sway's swaybg, the services a bus starts on demand)."""
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except (ProcessLookupError, PermissionError):
        pass
    try:
        process.wait(3)
    except subprocess.TimeoutExpired:
        pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    if process.poll() is None:
        process.kill()
        process.wait()


def user_can(user, test, path):
    """Whether `user` passes `test -<test> path`: reaches it through every folder above."""
    return user is None or subprocess.run(as_user(user, ["test", f"-{test}", path])).returncode == 0


def private_workdir(user, workdir):
    """`workdir` when the user can work in it, else a new folder of the
    temporary directory: a checkout under a folder only root may enter."""
    if user_can(user, "w", workdir):
        return workdir, False
    fresh = tempfile.mkdtemp(prefix="jumbrel-e2e-")
    os.chown(fresh, *user)
    return fresh, True


def mounted_paths():
    with open("/proc/self/mounts") as mounts:
        return {line.split()[1] for line in mounts if len(line.split()) > 1}


def unmount_documents(runtime):
    """The document portal, started by the desktop portal and killed with
    it, leaves its file system mounted in the runtime folder, which no later
    run could then remove. (A file system of another user's cannot even be
    looked at: the table of mounts says whether it is there.)"""
    documents = os.path.join(runtime, "doc")
    if documents in mounted_paths():
        subprocess.run(["fusermount3", "-u", "-z", documents], capture_output=True)
        if documents in mounted_paths():
            subprocess.run(["umount", "-l", documents], capture_output=True)


def reachable_file(user, path, bindir):
    """`path`, or a copy of it in `bindir` where the user cannot reach it."""
    if user_can(user, "r", path):
        return path
    os.makedirs(bindir, exist_ok=True)
    os.chmod(bindir, 0o755)
    copy = os.path.join(bindir, os.path.basename(path))
    # Written aside and renamed over: a second program started from the same
    # copy while the first still runs it would find the file busy otherwise.
    fd, staged = tempfile.mkstemp(dir=bindir, prefix=".staged-")
    os.close(fd)
    shutil.copy2(path, staged)
    os.chmod(staged, 0o755)
    os.replace(staged, copy)
    return copy


class PpmImage:
    """A screenshot as grim writes it with -t ppm: rows of RGB bytes."""

    bpp = 3

    def __init__(self, data):
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        assert fields[0] == b"P6" and fields[3] == b"255", f"not a 24-bit PPM: {fields}"
        self.width, self.height = int(fields[1]), int(fields[2])
        start = pos + 1
        stride = self.width * 3
        self.rows = [data[start + y * stride:start + (y + 1) * stride] for y in range(self.height)]

    def rgb(self, x, y):
        return tuple(self.rows[y][x * 3:x * 3 + 3])

    def block(self, left, top, right, bottom):
        return [row[left * 3:right * 3] for row in self.rows[top:bottom]]


def write_wallpaper(path, width, height):
    """A PNG in which no two cells of any grid look alike: red across,
    green down, and blue in fine stripes."""
    # Built a channel at a time, so that a screen of 8K takes seconds, not minutes.
    red = bytes(x * 255 // max(1, width - 1) for x in range(width))
    stripes = bytes(((x // 3) * 40) & 0xFF for x in range(width))
    rows = []
    for y in range(height):
        row = bytearray(3 * width)
        row[0::3] = red
        row[1::3] = bytes((y * 255 // max(1, height - 1),)) * width
        shift = (y // 2) * 24
        row[2::3] = stripes.translate(bytes((i + shift) & 0xFF for i in range(256)))
        rows.append(b"\0" + bytes(row))

    def chunk(kind, body):
        return (len(body).to_bytes(4, "big") + kind + body +
                zlib.crc32(kind + body).to_bytes(4, "big"))

    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes((8, 2, 0, 0, 0))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


# sway's names of the output transforms that turn the output a quarter.
QUARTER_TURNS = ("90", "270", "flipped-90", "flipped-270")


def seen_size(width, height, transform="normal"):
    """The size a user sees of a mode of width x height: turned a quarter for 90 and 270."""
    return (height, width) if transform in QUARTER_TURNS else (width, height)


class ProgramUnderTest:
    """What a session tells of the program it started (self.program, its
    stderr in self.program_err): what it wrote there, and its end."""

    def program_stderr(self):
        self.program_err.flush()
        self.program_err.seek(0)
        return self.program_err.read().decode(errors="replace")

    def wait_exit(self, timeout):
        try:
            return self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"jumbrel did not end within {timeout} s")


class SwaySession(ProgramUnderTest):
    def __init__(self, workdir, width, height, scale=1, transform="normal", position=(0, 0)):
        self.workdir = workdir
        self.name = os.path.basename(workdir)
        self.width, self.height, self.scale = width, height, scale
        self.transform, self.position = transform, position
        self.processes = []
        self.compositor = None
        self.program = None
        self.program_err = None
        self.program_started = None
        self.env = None
        self.user = None  # (uid, gid) when the tests run as root

    # -- lifetime -------------------------------------------------------
    def __enter__(self):
        if os.path.isdir(self.workdir):
            shutil.rmtree(self.workdir)
        os.makedirs(self.workdir)
        self.screens = os.path.join(self.workdir, "..", "screens")
        self.temporary = False
        if os.getuid() == 0:
            entry = pwd.getpwnam(UNPRIVILEGED_USER)
            self.user = (entry.pw_uid, entry.pw_gid)
            os.chown(self.workdir, *self.user)
            self.workdir, self.temporary = private_workdir(self.user, self.workdir)
        # A short folder of its own: sway's IPC socket is named after its
        # user and process, and under a deep build folder the name would not
        # fit in a socket address.
        self.runtime = tempfile.mkdtemp(prefix="jumbrel-run-")
        if self.user is not None:
            os.chown(self.runtime, *self.user)
        os.chmod(self.runtime, 0o700)
        self.wallpaper = os.path.join(self.workdir, "wallpaper.png")
        write_wallpaper(self.wallpaper, *seen_size(self.width, self.height, self.transform))
        try:
            self._start_compositor()
        except BaseException:
            # A session that failed to start leaves nothing running either.
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if getattr(process, "own_group", False):
                end_group(process)
            elif process.poll() is None:
                process.terminate()
                try:
                    process.wait(3)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for process in self.processes:
            for stream in (process.stdout, process.stderr):
                if stream is not None:
                    stream.close()
        if getattr(self, "runtime", None):
            unmount_documents(self.runtime)
            shutil.rmtree(self.runtime, ignore_errors=True)
        if self.temporary:
            shutil.rmtree(self.workdir, ignore_errors=True)

    def _as_user(self, argv):
        return as_user(self.user, argv)

    def _start_compositor(self):
        config = os.path.join(self.workdir, "sway.conf")
        with open(config, "w") as f:
            f.write(f"output HEADLESS-1 mode --custom {self.width}x{self.height}@100Hz\n"
                    f"output HEADLESS-1 scale {self.scale}\n"
                    f"output HEADLESS-1 transform {self.transform}\n"
                    f"output HEADLESS-1 pos {self.position[0]} {self.position[1]}\n"
                    f"output HEADLESS-1 bg {self.wallpaper} fill\n"
                    "xwayland disable\n"
                    "default_border none\n"
                    "focus_follows_mouse no\n")
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.workdir,
            "XDG_RUNTIME_DIR": self.runtime,
            "WLR_BACKENDS": "headless",
            "WLR_RENDERER": "pixman",
            "WLR_LIBINPUT_NO_DEVICES": "1",
            "LANG": "C.UTF-8",
        }
        log = open(os.path.join(self.workdir, "sway.log"), "wb")
        self.compositor = subprocess.Popen(self._as_user(["sway", "--config", config]), env=self.env,
                                           stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.compositor.own_group = True
        log.close()
        self.processes.append(self.compositor)
        deadline = time.monotonic() + START_TIMEOUT
        socket = None
        while time.monotonic() < deadline and socket is None:
            if self.compositor.poll() is not None:
                raise AssertionError("sway did not start:\n" + self.log())
            for name in sorted(os.listdir(self.runtime)):
                if name.startswith("wayland-") and not name.endswith(".lock"):
                    socket = name
            time.sleep(0.05)
        assert socket is not None, "sway opened no Wayland socket:\n" + self.log()
        self.env["WAYLAND_DISPLAY"] = socket
        wait_for(lambda: self._sway_socket() is not None, "sway opened no IPC socket", START_TIMEOUT)
        self.env["SWAYSOCK"] = self._sway_socket()
        # The wallpaper is up once a screenshot shows it.
        wait_for(lambda: self._shows_wallpaper(), "the wallpaper did not show", START_TIMEOUT)

    def _sway_socket(self):
        for name in os.listdir(self.runtime):
            if name.startswith("sway-ipc.") and name.endswith(".sock"):
                return os.path.join(self.runtime, name)
        return None

    def _shows_wallpaper(self):
        try:
            shot = self.screenshot()
        except AssertionError:
            return False
        # A few pixels in: at a fractional scale sway blends the edges with black.
        return shot.rgb(shot.width - 4, shot.height - 4)[1] > 200

    def log(self):
        try:
            with open(os.path.join(self.workdir, "sway.log"), errors="replace") as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    # -- tools ----------------------------------------------------------
    def run(self, *argv, check=True, timeout=10):
        result = subprocess.run(self._as_user(argv), env=self.env, capture_output=True, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError(f"{argv} failed: {result.stderr.decode(errors='replace')}")
        return result

    def screenshot(self, name=None, output=None):
        """What the outputs show, or the one named, as the user sees it."""
        result = self.run("grim", "-t", "ppm", *(["-o", output] if output else []), "-", check=False)
        if result.returncode != 0:
            raise AssertionError("grim failed: " + result.stderr.decode(errors="replace"))
        image = PpmImage(result.stdout)
        if name is not None:
            self.save(name, result.stdout)
        return image

    def save(self, name, data):
        """Keeps a screenshot for a person to look at, as PPM, readable by root only."""
        os.makedirs(self.screens, exist_ok=True)
        path = os.path.join(self.screens, f"{self.name}-{name}.ppm")
        with open(path, "wb") as f:
            f.write(data)

    def swaymsg(self, *args):
        return self.run("swaymsg", *args).stdout.decode()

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

    # -- the program ----------------------------------------------------
    def start_program(self, argv, extra_env=None):
        # Set past setpriv, so that a preloaded library is loaded by the
        # program alone, as the unprivileged user.
        bindir = os.path.join(self.workdir, "bin")
        extra_env = dict(extra_env or {})
        if "LD_PRELOAD" in extra_env:
            extra_env["LD_PRELOAD"] = " ".join(reachable_file(self.user, lib, bindir)
                                               for lib in extra_env["LD_PRELOAD"].split())
        settings = [f"{k}={v}" for k, v in extra_env.items()]
        argv = ["env"] + settings + [reachable_file(self.user, argv[0], bindir)] + list(argv[1:])
        env = self.env
        self.program_err = open(os.path.join(self.workdir, "program.err"), "w+b")
        self.program_started = time.monotonic()
        self.program = subprocess.Popen(self._as_user(argv), env=env, stdout=subprocess.DEVNULL,
                                        stderr=self.program_err)
        self.processes.append(self.program)
        return self.program


    # -- the desktop portal -----------------------------------------------
    def start_portals(self):
        """A private session bus with pipewire and the desktop portal on it:
        the wlr portal for the screenshot, the gtk one for the Access
        interface, without which the portal offers no Screenshot."""
        self._start_session_bus()
        self.run("dbus-update-activation-environment", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_CURRENT_DESKTOP",
                 "HOME")
        self._background(["pipewire"], "pipewire.log")
        self._background(["/usr/libexec/xdg-desktop-portal-wlr"], "portal-wlr.log")
        self._background(["/usr/libexec/xdg-desktop-portal-gtk"], "portal-gtk.log")
        self._background(["/usr/libexec/xdg-desktop-portal"], "portal.log")
        wait_for(lambda: b"org.freedesktop.portal.Desktop" in self.run(
            "dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus.ListNames", check=False).stdout, "the portal did not start", START_TIMEOUT)

    def start_fake_portal(self, tool, script):
        """A private session bus with only the tests' own fake portal on it,
        serving `script`; what it is asked goes to fake-portal.log."""
        self._start_session_bus()
        tool = reachable_file(self.user, tool, os.path.join(self.workdir, "bin"))
        self._background([tool, script], "fake-portal.log")
        wait_for(lambda: "ready" in self.fake_portal_events(), "the fake portal did not start", START_TIMEOUT)

    def fake_portal_events(self):
        with open(os.path.join(self.workdir, "fake-portal.log")) as log:
            return log.read().split()

    def _start_session_bus(self):
        address = f"unix:path={self.runtime}/bus"
        bus = self._background(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address={address}"],
                               "dbus.log")
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, "bus")) or bus.poll() is not None,
                 "the session bus did not start", START_TIMEOUT)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.env["XDG_CURRENT_DESKTOP"] = "sway"

    def _background(self, argv, log_name):
        log = open(os.path.join(self.workdir, log_name), "wb")
        process = subprocess.Popen(self._as_user(argv), env=self.env, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        process.own_group = True
        log.close()
        self.processes.append(process)
        return process

    def kill_compositor(self):
        os.killpg(self.compositor.pid, signal.SIGKILL)
        self.compositor.wait()


class WestonSession(SwaySession):
    """A headless weston instead: a compositor with neither a capture
    protocol for clients nor a portal. Its debug protocol is on only for the
    scene graph that says which windows show; the program never binds it."""

    def _start_compositor(self):
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.workdir,
            "XDG_RUNTIME_DIR": self.runtime,
            "WAYLAND_DISPLAY": "wayland-1",
            "LANG": "C.UTF-8",
        }
        log = open(os.path.join(self.workdir, "sway.log"), "wb")
        self.compositor = subprocess.Popen(
            self._as_user(["weston", "--backend=headless-backend.so", "--use-pixman", "--socket=wayland-1",
                           f"--width={self.width}", f"--height={self.height}", "--idle-time=0", "--debug"]),
            env=self.env, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.compositor.own_group = True
        log.close()
        self.processes.append(self.compositor)
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, "wayland-1")) or self.compositor.poll() is not None,
                 "weston opened no Wayland socket", START_TIMEOUT)
        assert self.compositor.poll() is None, "weston did not start:\n" + self.log()

    def toplevels(self):
        """(title, app_id) of every xdg_toplevel weston shows."""
        out = subprocess.run(self._as_user(["timeout", "1", "weston-debug", "scene-graph"]), env=self.env,
                             capture_output=True, timeout=5).stdout.decode(errors="replace")
        found = []
        marker = "top-level window '"
        for line in out.splitlines():
            if marker in line:
                rest = line.split(marker, 1)[1]
                title, _, tail = rest.partition("' of ")
                found.append((title, tail.split(",")[0]))
        return found
