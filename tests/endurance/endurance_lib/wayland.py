"""The program on Wayland, in private headless sway sessions run as an
unprivileged user: an hour-long soak (a minute with --short), the compositor
killed under it, the desktop portal killed in the middle of a request, and
two instances on one output."""

import os
import signal
import time
import types

from board_view import RATE_TOLERANCE, STEPS_PER_SECOND
from checks import Context
from session import EXIT_TIMEOUT, frozen_clock, wait_for
from sway_session import WLR_PORTAL_FILE, SwaySession

from .report import Check, Row

SIZE = (1366, 770)
SAMPLE_SECONDS = 10
RSS_GROWTH_LIMIT_KIB = 1024
LOST_COMPOSITOR_LIMIT = 1.0


def faketime_env(ctx):
    assert ctx.faketime and os.path.exists(ctx.faketime), "libfaketime is not installed"
    return frozen_clock(ctx.faketime)


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Started:
    """A sway session with the program started in it and its board readable."""

    def __init__(self, ctx, name, env=None, portals=False, program=None):
        self.session = SwaySession(ctx.workdir(name), *SIZE)
        self.ctx, self.env, self.portals = ctx, env if env is not None else faketime_env(ctx), portals
        self.program = program or ctx.jumbrel

    def __enter__(self):
        s = self.session.__enter__()
        self.board = Context(s, types.SimpleNamespace(seen=SIZE))
        self.board.take_desktop(s.screenshot())
        if self.portals:
            s.start_portals()
        s.start_program([self.program], self.env)
        wait_for(lambda: s.program_window() is not None or s.program.poll() is not None, "no window showed", 20)
        assert s.program.poll() is None, f"jumbrel ended: {s.program_stderr()}"
        return self

    def __exit__(self, *exc):
        return self.session.__exit__(*exc)

    def close(self):
        self.session.swaymsg("[app_id=jumbrel]", "kill")
        return self.session.wait_exit(EXIT_TIMEOUT)


SOAK_NAMES = ("wayland: soak on headless sway, 100 steps a second and memory steady, closes with 0",)


def soak(ctx, seconds):
    with Started(ctx, "wayland-soak") as run:
        pid = run.session.program.pid
        time.sleep(2.0)
        n0, t0 = run.board.steps("soak-start")
        base = rss_kib(pid)
        peak = base
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            time.sleep(min(SAMPLE_SECONDS, max(0.0, end - time.monotonic())))
            peak = max(peak, rss_kib(pid))
        n1, t1 = run.board.steps("soak-end")
        rate = (n1 - n0) / (t1 - t0)
        code = run.close()
        held = (abs(rate - STEPS_PER_SECOND) <= STEPS_PER_SECOND * RATE_TOLERANCE and
                peak - base <= RSS_GROWTH_LIMIT_KIB and code == 0)
        yield Row(SOAK_NAMES[0], held, f"{rate:.1f} steps a second over {t1 - t0:.0f} s; RSS {base / 1024:.1f} MiB, "
                                       f"peak {peak / 1024:.1f} MiB; exit code {code}")


def compositor_killed(ctx):
    with Started(ctx, "wayland-compositor-killed") as run:
        s = run.session
        killed = time.monotonic()
        s.kill_compositor()
        code = s.wait_exit(EXIT_TIMEOUT)
        took = time.monotonic() - killed
        stderr = s.program_stderr()
        lines = stderr.splitlines()
        held = (code == 1 and took <= LOST_COMPOSITOR_LIMIT and len(lines) == 1 and
                lines[0].startswith("Wayland: lost the connection to display "))
        yield Row(CHECKS[1].names[0], held, f"exit code {code} after {took:.2f} s; stderr {stderr.strip()!r}")


PORTAL_GONE = ("jumbrel: Cannot capture the screen: the screenshot portal (org.freedesktop.portal.Screenshot) "
               "did not answer.")


def portal_killed(ctx):
    """The portal stopped before it answers and killed while the program
    waits for the answer: the error box says so, no picture is left behind,
    and the program still closes with 0."""
    hide = os.path.join(ctx.release.path("tests", "e2e"), "libhide_globals.so")
    assert os.path.exists(hide), "the hiding library is not built"
    env = dict(faketime_env(ctx))
    env["LD_PRELOAD"] = f"{env['LD_PRELOAD']} {hide}"
    env["HIDE_WAYLAND_GLOBALS"] = "zwlr_screencopy_manager_v1"
    session = SwaySession(ctx.workdir("wayland-portal-killed"), *SIZE)
    with session as s:
        s.start_portals()
        portal = [p for p in s.processes if "/usr/libexec/xdg-desktop-portal" in p.args[-1:]][0]
        os.kill(portal.pid, signal.SIGSTOP)
        s.start_program([ctx.jumbrel], env)
        time.sleep(1.0)
        waiting = s.program.poll() is None
        os.kill(portal.pid, signal.SIGKILL)
        wait_for(lambda: s.error_boxes() or s.program.poll() is not None, "no error box showed", 15)
        stderr = s.program_stderr()
        left = os.path.exists(WLR_PORTAL_FILE)
        # The box's close lets the program go on and show its window; that one's ends it.
        s.swaymsg("[app_id=jumbrel]", "kill")
        wait_for(lambda: not s.error_boxes() and (s.program_window() is not None or s.program.poll() is not None),
                 "the main window did not show after the box", 10)
        if s.program.poll() is None:
            s.swaymsg("[app_id=jumbrel]", "kill")
        code = s.wait_exit(EXIT_TIMEOUT)
        held = waiting and stderr == PORTAL_GONE + "\n" and not left and code == 0
        yield Row(CHECKS[2].names[0], held, f"waited {'yes' if waiting else 'no'}; stderr {stderr.strip()!r}; "
                                           f"portal file left: {'yes' if left else 'no'}; exit code {code}")


def two_instances(ctx):
    with Started(ctx, "wayland-two-instances") as run:
        s = run.session
        first = s.program
        s.start_program([ctx.jumbrel], faketime_env(ctx))
        second = s.program
        wait_for(lambda: len([w for w in s.windows() if w.get("app_id") == "jumbrel"]) == 2 or
                 second.poll() is not None, "the second window did not show", 10)
        time.sleep(2.0)
        both = first.poll() is None and second.poll() is None
        s.swaymsg("[app_id=jumbrel]", "kill")
        codes = [p.wait(EXIT_TIMEOUT) for p in (first, second)]
        held = both and codes == [0, 0]
        yield Row(CHECKS[3].names[0], held, f"both running after 2 s: {'yes' if both else 'no'}; exit codes {codes}")


CHECKS = [
    Check("wayland_soak", SOAK_NAMES, lambda ctx: soak(ctx, ctx.soak_seconds), soaks=True),
    Check("wayland_compositor_killed", ("wayland: compositor killed: one line on stderr, exit 1 within 1 s",), compositor_killed),
    Check("wayland_portal_killed", ("wayland: portal killed in the middle of a request: the error box, no picture left, closes with 0",),
          portal_killed),
    Check("wayland_two_instances", ("wayland: two instances on one output: both run, both close with 0",), two_instances),
]
