"""What every private desktop session of the end-to-end tests shares: the
unprivileged user the compositors and the program run as when the tests run
as root, a work folder that user can reach, the processes started in the
background and their end by PID (a session that fails to start ends what it
started too), the session bus with the portals started on it by name, the
program under test with its stderr, and the frozen clock. The pictures'
formats are images.py's.

A session subclass says how its desktop starts (_start) and where its
compositor logs (LOG_NAME); the rest is here."""

import os
import pwd
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time

# The user the sessions run as when the tests run as root.
UNPRIVILEGED_USER = "nobody"
# The timeouts every desktop's cases share: how long a display server or
# compositor may take to start, and the session bus; how soon the program
# must end once asked to close; how long the tests let a window settle once
# it shows, before judging it.
START_TIMEOUT = 10.0
BUS_TIMEOUT = 10.0
EXIT_TIMEOUT = 5.0
SETTLE = 0.3
# How long a tool run in the session (a screenshot, a query) may take.
TOOL_TIMEOUT = 30.0
# How soon the program ends once its display server is gone.
LOST_DISPLAY_TIMEOUT = 1.0

# An absolute time without "@" freezes the wall clock at 00:00:00.000 UTC, so
# the seed is 0 however long the start takes; the monotonic clock of the
# timer runs on.
FAKETIME = "2026-01-01 00:00:00"


def frozen_clock(faketime_library):
    """The settings that start the program with the wall clock frozen at
    midnight, through libfaketime preloaded. NO_FAKE_STAT: file times stay
    real, so font caches are not taken for stale and written anew."""
    return {"FAKETIME": FAKETIME, "FAKETIME_DONT_FAKE_MONOTONIC": "1", "NO_FAKE_STAT": "1", "TZ": "UTC",
            "LD_PRELOAD": faketime_library}


def wait_for(condition, message, timeout=5.0):
    """Polls `condition` until it holds, or fails with `message`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return
        time.sleep(0.05)
    raise AssertionError(message)


# -- the unprivileged user ------------------------------------------------------

def unprivileged_user():
    """(uid, gid) of the user to run as when the tests run as root, else None."""
    if os.getuid() != 0:
        return None
    entry = pwd.getpwnam(UNPRIVILEGED_USER)
    return entry.pw_uid, entry.pw_gid


def as_user(user, argv):
    """`argv` run as `user` (uid, gid), or as it is without one."""
    if user is None:
        return list(argv)
    uid, gid = user
    return ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups", "--"] + list(argv)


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


# -- processes --------------------------------------------------------------------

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
    end_process(process)


def end_process(process):
    """Ends one process: asked first, killed when it does not go."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(3)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_xvfb(width, height, depth, log, server_args=(), user=None):
    """An Xvfb of its own screen size and depth at 96 dpi, as `user`, on the
    first free display, which it reports through -displayfd; the process
    and the display's name once it listens."""
    return start_x_server(["Xvfb", "-noreset", "-dpi", "96", "-nolisten", "tcp",
                           "-screen", "0", f"{width}x{height}x{depth}"] + list(server_args), log, user)


# The server itself, not the wrapper that lets console users alone start it.
XORG = "/usr/lib/xorg/Xorg"
# Xorg with the dummy driver: a screen of up to `width` x `height` pixels,
# its sixteen outputs set up with xrandr. No input device is taken from the
# machine, and no configuration but this one is read.
XORG_DUMMY_CONFIG = """\
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "card"
  Driver "dummy"
  VideoRam {video_ram}
EndSection
Section "Screen"
  Identifier "screen"
  Device "card"
  DefaultDepth {depth}
  SubSection "Display"
    Depth {depth}
    Virtual {width} {height}
  EndSubSection
EndSection
"""


def start_xorg_dummy(width, height, depth, folder, log, user=None):
    """Xorg on its dummy driver, as `user`, with its configuration and log
    in `folder` (a folder of the user's), on the first free display: a
    server of several RandR outputs, as a machine with monitors has."""
    config = os.path.join(folder, "xorg.conf")
    with open(config, "w") as f:
        f.write(XORG_DUMMY_CONFIG.format(width=width, height=height, depth=depth,
                                         video_ram=(width * height * 4 // 1024 + 1023) // 1024 * 1024))
    # A folder of settings of its own, holding no setting, in place of the
    # machine's.
    empty = os.path.join(folder, "xorg.conf.d")
    os.makedirs(empty, exist_ok=True)
    open(os.path.join(empty, "none.conf"), "w").close()
    return start_x_server([XORG, "-config", config, "-configdir", empty, "-logfile", os.path.join(folder, "xorg.log"),
                           "-noreset", "-dpi", "96", "-nolisten", "tcp", "-novtswitch", "-sharevts"], log, user)


def start_x_server(argv, log, user=None):
    """The X server of `argv` started as `user` on the first free display,
    which it reports through -displayfd; the process and the display's name
    once it listens."""
    read_end, write_end = os.pipe()
    argv = [argv[0], "-displayfd", str(write_end)] + argv[1:]
    server = subprocess.Popen(as_user(user, argv), pass_fds=(write_end,), stdout=log, stderr=log)
    os.close(write_end)
    try:
        number = b""
        deadline = time.monotonic() + START_TIMEOUT
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([read_end], [], [], remaining)[0]:
                raise AssertionError(f"{argv[0]} did not report its display")
            chunk = os.read(read_end, 16)
            if not chunk:
                raise AssertionError(f"{argv[0]} ended before reporting its display")
            number += chunk
    except BaseException:
        end_process(server)
        raise
    finally:
        os.close(read_end)
    return server, ":" + number.decode().strip()


# -- the session --------------------------------------------------------------------

class Session:
    """One private desktop: its work folder, what it started, the program
    under test (self.program, its stderr in self.program_err), and its
    environment (self.env, a dict set as the desktop starts) for every tool
    and program run in it. Every desktop's session offers the same methods:
    env and set_env, run (a tool's output as text, or as bytes), background,
    start_program(argv, extra_env), screenshot, wait_exit, check_ending."""

    LOG_NAME = "compositor.log"   # where the desktop's compositor writes
    LOG_TAIL = 4000               # how much of that log a failure shows
    env = None                    # set as the desktop starts

    def __init__(self, workdir, user=None):
        self.workdir = workdir
        self.processes = []
        self.program = None
        self.program_err = None
        self.program_started = None
        self.user = user
        self.temporary = False
        self.runtime = None
        self.runtime_is_temporary = False

    # -- lifetime -------------------------------------------------------
    def __enter__(self):
        try:
            self._start()
        except BaseException:
            # A session that failed to start leaves nothing running either.
            self.__exit__(None, None, None)
            raise
        return self

    def _start(self):
        raise NotImplementedError

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if getattr(process, "own_group", False):
                end_group(process)
            else:
                end_process(process)
        for process in self.processes:
            for stream in (process.stdout, process.stderr):
                if stream is not None:
                    stream.close()
        if self.program_err is not None:
            self.program_err.close()
        if self.runtime:
            unmount_documents(self.runtime)
            if self.runtime_is_temporary:
                shutil.rmtree(self.runtime, ignore_errors=True)
        if self.temporary:
            shutil.rmtree(self.workdir, ignore_errors=True)
        return False

    def _fresh_workdir(self):
        """The work folder emptied, the user's, or a folder of the temporary
        directory where the user cannot reach the one asked for."""
        unmount_documents(os.path.join(self.workdir, "runtime"))
        shutil.rmtree(self.workdir, ignore_errors=True)
        os.makedirs(self.workdir)
        if self.user is not None:
            os.chown(self.workdir, *self.user)
            self.workdir, self.temporary = private_workdir(self.user, self.workdir)

    def _short_runtime(self):
        """A runtime folder of the temporary directory, removed at the end:
        a compositor's sockets are named after its user and process, and
        under a deep build folder the name would not fit in a socket
        address."""
        self.runtime = self._own_folder(tempfile.mkdtemp(prefix="jumbrel-run-"))
        self.runtime_is_temporary = True

    def _own_folder(self, path, mode=0o700):
        """A folder of the user's that other users may not look into (mode)."""
        os.makedirs(path, exist_ok=True)
        os.chmod(path, mode)
        if self.user is not None:
            os.chown(path, *self.user)
        return path

    def _own_file(self, folder, path, text, executable=False):
        """`text` written to `path` under `folder` (a folder of the user's), as
        a file of the user's in folders of the user's, which a desktop may
        write in beside it; a program when `executable`."""
        parent = folder
        for part in os.path.dirname(path).split(os.sep):
            if part:
                parent = self._own_folder(os.path.join(parent, part), 0o755)
        full = os.path.join(folder, path)
        with open(full, "w") as f:
            f.write(text)
        if executable:
            os.chmod(full, 0o755)
        if self.user is not None:
            os.chown(full, *self.user)
        return full

    def base_env(self, home, **extra):
        """The environment of a desktop's processes: nothing of the caller's
        session but PATH, the runtime folder, the home, and `extra`."""
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home, "XDG_RUNTIME_DIR": self.runtime,
               "LANG": "C.UTF-8"}
        env.update(extra)
        return env

    # -- processes ------------------------------------------------------
    def environment(self, extra=None):
        """The environment of what runs in the session, with `extra` set."""
        return dict(self.env or {"PATH": os.environ.get("PATH", "")}, **(extra or {}))

    def set_env(self, name, value):
        """A setting of the session's, for everything started in it from now on."""
        self.env[name] = value

    def background(self, argv, log_name, extra_env=None, privileged=False):
        """`argv` started in a session of its own, as the user unless
        `privileged`, in the work folder and writing to `log_name` there;
        ended with everything it started when the session ends."""
        with open(os.path.join(self.workdir, log_name), "wb") as log:
            process = subprocess.Popen(argv if privileged else as_user(self.user, argv),
                                       env=self.environment(extra_env), cwd=self.workdir, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        process.own_group = True
        self.processes.append(process)
        return process

    def run(self, *argv, check=True, timeout=TOOL_TIMEOUT, text=True):
        """A tool run as the user in the session; its stdout and stderr as
        text, or as bytes without `text` (a picture). With `check`, a tool
        that fails fails the case with its stderr."""
        result = subprocess.run(as_user(self.user, argv), env=self.environment(), capture_output=True,
                                timeout=timeout, text=text, errors="replace" if text else None)
        if check and result.returncode != 0:
            stderr = result.stderr if text else result.stderr.decode(errors="replace")
            raise AssertionError(f"{list(argv)} failed with {result.returncode}: {stderr}")
        return result

    def log(self):
        """The end of the compositor's log, for a failure to show."""
        try:
            with open(os.path.join(self.workdir, self.LOG_NAME), errors="replace") as f:
                text = f.read()
        except OSError:
            return ""
        return text[-self.LOG_TAIL:] if self.LOG_TAIL else text

    # -- screenshots ----------------------------------------------------
    def screenshot(self, name=None):
        raise NotImplementedError

    def screenshot_or_none(self):
        """A screenshot, or None while the compositor refuses one (as it
        starts, or while its outputs change)."""
        try:
            return self.screenshot()
        except AssertionError:
            return None

    def shows_wallpaper(self, inset):
        """Whether the screen shows write_wallpaper's picture: its bottom
        right is green, `inset` pixels in from the corner."""
        shot = self.screenshot_or_none()
        return shot is not None and shot.rgb(shot.width - inset, shot.height - inset)[1] > 200

    # -- the session bus and the portals ---------------------------------
    def start_session_bus(self, extra_env=None):
        """A private session bus in the runtime folder, for the desktop's
        services, which it starts with `extra_env` set."""
        address = f"unix:path={self.runtime}/bus"
        bus = self.background(["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--address={address}"],
                              "session-bus.log", extra_env)
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, "bus")) or bus.poll() is not None,
                 "the session bus did not start", BUS_TIMEOUT)
        assert bus.poll() is None, "the session bus ended at its start"
        self.set_env("DBUS_SESSION_BUS_ADDRESS", address)

    def update_activation_environment(self, *more):
        """The services the bus starts on demand see the desktop's display
        and folders, and the `more` settings of the session named."""
        self.run("dbus-update-activation-environment", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_CURRENT_DESKTOP",
                 "HOME", *more)

    def bus_names(self):
        return self.run("dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                        "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames", check=False).stdout

    def start_portals(self, portals, names, timeout=BUS_TIMEOUT):
        """Each of `portals` ((argv, log name, extra settings)) started on the
        session bus; waits until the bus lists every one of `names`."""
        for argv, log_name, extra_env in portals:
            self.background(argv, log_name, extra_env)
        wait_for(lambda: all(name in self.bus_names() for name in names), "the portal did not start", timeout)

    # -- the program ----------------------------------------------------
    def reachable(self, path):
        """`path`, or a copy of it where the user cannot reach it."""
        return reachable_file(self.user, path, os.path.join(self.workdir, "bin"))

    def program_command(self, argv, extra_env=None, around=()):
        """The command that runs `argv` (a program and its arguments) as the
        user, inside `around` (valgrind, strace) run as the user too, with
        `extra_env` set past setpriv, so that a preloaded library is loaded
        by the program alone; the program and every preloaded library copied
        where the user cannot reach them. env execs it: the program keeps
        env's PID, the one the compositors list its windows by."""
        extra_env = dict(extra_env or {})
        if "LD_PRELOAD" in extra_env:
            extra_env["LD_PRELOAD"] = " ".join(self.reachable(lib) for lib in extra_env["LD_PRELOAD"].split())
        settings = [f"{k}={v}" for k, v in extra_env.items()]
        return as_user(self.user, ["env"] + settings + list(around) + [self.reachable(argv[0])] + list(argv[1:]))

    def start_program(self, argv, extra_env=None, stderr=None):
        """The program under test started as the user (program_command), its
        stderr in program.err, or in `stderr` (a file descriptor)."""
        if self.program_err is not None:
            self.program_err.close()
        self.program_err = open(os.path.join(self.workdir, "program.err"), "w+b")
        self.program_started = time.monotonic()
        self.program = subprocess.Popen(self.program_command(argv, extra_env), env=self.environment(),
                                        stdout=subprocess.DEVNULL,
                                        stderr=self.program_err if stderr is None else stderr)
        self.processes.append(self.program)
        return self.program

    def program_stderr(self):
        self.program_err.flush()
        self.program_err.seek(0)
        return self.program_err.read().decode(errors="replace")

    def wait_exit(self, timeout):
        try:
            return self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"jumbrel did not end within {timeout} s") from None

    def check_ending(self, code, wanted, lost):
        """The program ended with exit code `wanted`: silently on 0, else
        with the one line on stderr that the pattern `lost` matches."""
        stderr = self.program_stderr()
        assert code == wanted, f"exit code {code}, wanted {wanted}; stderr: {stderr}"
        if wanted == 0:
            assert stderr == "", f"unexpected output on stderr: {stderr}"
        else:
            assert re.fullmatch(lost, stderr), f"stderr: {stderr!r}"

    def wait_exit_after(self, kill_display, timeout):
        """The program's exit code once `kill_display` has ended the server
        it draws on: it must notice the lost connection and end within
        LOST_DISPLAY_TIMEOUT."""
        killed = time.monotonic()
        kill_display()
        code = self.wait_exit(timeout)
        assert time.monotonic() - killed <= LOST_DISPLAY_TIMEOUT, "jumbrel took over a second to notice"
        return code
