"""The program in a private X session, as the end-to-end tests run it, with
what the endurance checks need on top: any command line around the program
(valgrind, strace), several programs at once, a walk that can be followed
forward for an hour, and memory read from /proc."""

import os
import signal
import subprocess
import time

from board_view import STEPS_PER_SECOND, Walk, desktop_pieces, read_consistent_board, tile_size
from session import SETTLE, frozen_clock
from xsession import XSession, window_geometry


class Desk:
    """The known desktop of one session and the board read off screenshots of it."""

    def __init__(self, session, xclient):
        self.session = session
        session.paint_desktop(xclient)
        self.tile_w, self.tile_h = tile_size(session.width, session.height)
        self.desktop = self.shot("desktop")
        self.pieces = desktop_pieces(self.desktop, self.tile_w, self.tile_h)

    def shot(self, name=None):
        return self.session.screenshot(name)

    def read(self, name=None, attempts=5):
        """A screenshot read as a board, with the moment it was taken. A
        screenshot can fall between the two puts of one step: such a reading
        is taken again."""
        shot, reading, taken = read_consistent_board(lambda: self.shot(name), self.pieces, self.tile_w,
                                                     self.tile_h, attempts)
        return reading, taken, shot


class Program:
    """One run of a program (jumbrel, or what runs it) as the session's user,
    with the `env` settings: inside `around` (valgrind, strace), itself run
    as the user, or the command a function of the session makes (one that
    writes its log in the work folder, where the user may write), and inside
    `outer`, run as the caller (a mount namespace of its own, which the user
    may not make)."""

    def __init__(self, session, argv, name="jumbrel", env=None, around=(), outer=()):
        self.session = session
        self.stderr_path = os.path.join(session.workdir, name + ".stderr")
        self._stderr = open(self.stderr_path, "w+")
        self.started = time.monotonic()
        if callable(around):
            around = around(session)
        command = list(outer) + session.program_command(argv, env, around)
        self.process = subprocess.Popen(command, env=session.env, stdout=subprocess.DEVNULL, stderr=self._stderr)
        session.processes.append(self.process)
        self.pid = self.process.pid
        self.window = None
        self.geometry = None

    def stderr(self):
        self._stderr.flush()
        with open(self.stderr_path, errors="replace") as f:
            return f.read()

    def running(self):
        return self.process.poll() is None

    def wait_window(self, timeout=10.0, by_pid=True, title=None):
        """The program's top-level window once it is viewable, and its geometry."""
        if title:
            query = ["--name", title]
        else:
            query = (["--all", "--pid", str(self.pid)] if by_pid else []) + ["--classname", "^jumbrel$"]
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not self.running():
                raise AssertionError(f"it ended early with {self.process.returncode}: {self.stderr().strip()!r}")
            for window in self.session.run("xdotool", "search", *query, check=False).stdout.split():
                info = self.session.run("xwininfo", "-id", window, check=False).stdout
                if "IsViewable" in info:
                    self.window, self.geometry = int(window), window_geometry(info)
                    return self.window
            time.sleep(0.05)
        raise AssertionError(f"no viewable window within {timeout:.0f} s")

    def current_geometry(self):
        return window_geometry(self.session.run("xwininfo", "-id", str(self.window)).stdout)

    def wait(self, timeout):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"it still runs {timeout:.0f} s after the close") from None

    def signal(self, number):
        self.process.send_signal(number)

    def end(self):
        if self.running():
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(timeout=5)
        self._stderr.close()


def ask_to_close(session, xclient, window):
    """WM_DELETE_WINDOW from another client, as a taskbar or a script sends it."""
    session.run(session.reachable(xclient), "delete", str(window))


def memory(pid):
    """(resident, peak resident) bytes of a process."""
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "VmHWM"):
                values[key] = int(rest.split()[0]) * 1024
    return values.get("VmRSS", 0), values.get("VmHWM", 0)


def mib(n):
    return f"{n / (1 << 20):.1f} MiB"


def covers_screen(program, session):
    want = (0, 0, session.width, session.height)
    got = program.current_geometry()
    assert got == want, f"window at {got}, screen {session.width}x{session.height}"


class Running:
    """A session with the known desktop and the program showing its board."""

    def __init__(self, ctx, name, size=(1024, 768), depth=24, server_args=(), window_manager=False, frozen=True,
                 program=None, env=None, around=(), outer=(), window_timeout=10.0, by_pid=True):
        """The program is `program` (jumbrel by default) with the `env`
        settings, run in `around` and `outer` as Program runs it."""
        self.ctx = ctx
        self.session = XSession(ctx.workdir(name), *size, depth=depth, server_args=server_args)
        self.size, self.window_manager, self.frozen = size, window_manager, frozen
        self.program_path, self.env, self.around, self.outer = program or ctx.jumbrel, env or {}, around, outer
        self.window_timeout = window_timeout
        self.by_pid = by_pid
        self.walk = Walk() if frozen else None

    def __enter__(self):
        self.session.__enter__()
        try:
            self.desk = Desk(self.session, self.ctx.xclient)
            if self.window_manager:
                self.session.start_window_manager()
            env = dict(frozen_clock(self.ctx.faketime) if self.frozen else {}, **self.env)
            self.program = Program(self.session, [self.program_path], env=env, around=self.around,
                                   outer=self.outer)
            self.program.wait_window(self.window_timeout, by_pid=self.by_pid)
            time.sleep(SETTLE)
        except BaseException:
            self.session.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        return self.session.__exit__(*exc)

    def steps(self):
        """The steps of the walk the screen shows now, and when it was read."""
        reading, taken, _ = self.desk.read()
        most = int((taken - self.program.started) * STEPS_PER_SECOND * 2) + 200
        n = self.walk.follow(reading, most)
        assert n is not None, f"the board left the walk of seed 0 after step {self.walk.steps}"
        return n, taken

    def close(self, timeout=5.0):
        """Closes it as another program would; its exit code and stderr."""
        ask_to_close(self.session, self.ctx.xclient, self.program.window)
        code = self.program.wait(timeout)
        return code, self.program.stderr()


def clean_exit(code, stderr):
    return code == 0 and stderr == ""


def exit_figure(code, stderr):
    return f"exit code {code}" + (f", stderr {stderr.strip()[:200]!r}" if stderr else "")
