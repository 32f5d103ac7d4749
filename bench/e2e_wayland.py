"""bench/e2e's Wayland rows: the current build on headless sway, run as an
unprivileged user like the end-to-end tests, measured as on X11: the steps
a second, the time from exec to the first frame (the window's first buffer,
which holds the whole board), the CPU of the program plus the compositor,
and the program's peak memory against its three buffers."""

import json
import os
import subprocess
import sys
import time
import types

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tests", "e2e"))
from checks import Context  # noqa: E402
from session import EXIT_TIMEOUT, as_user, frozen_clock  # noqa: E402
from sway_session import SwaySession  # noqa: E402

MIB = 1 << 20
WARM_UP = 1.0
BUFFERS = 3
RSS_ALLOWANCE = 16 * MIB   # beyond the buffers
FIRST_FRAME_RATIO = 1.2    # of the X11 figure of the same run, at the big size


def window_events(session):
    """sway's window events as they come: a window is "new" once its first
    commit with a buffer maps it."""
    watcher = subprocess.Popen(as_user(session.user, ["swaymsg", "-t", "subscribe", "-m", '["window"]']), env=session.env,
                               stdout=subprocess.PIPE, text=True)
    session.processes.append(watcher)
    return watcher


def run_once(program, size, seconds, workdir, faketime, cpu_seconds, status):
    width, height = size
    result = {}
    with SwaySession(workdir, width, height) as session:
        ctx = Context(session, types.SimpleNamespace(seen=size))
        ctx.take_desktop(session.screenshot())
        watcher = window_events(session)
        time.sleep(0.2)  # subscribed before the program starts
        env = frozen_clock(faketime) if faketime else {}
        started = time.monotonic()
        session.start_program([program], env)
        for line in watcher.stdout:
            event = json.loads(line)
            if event.get("change") == "new" and (event.get("container") or {}).get("app_id") == "jumbrel":
                result["first_frame"] = time.monotonic() - started
                break
        watcher.terminate()
        time.sleep(WARM_UP)
        pid, compositor = session.program.pid, session.compositor.pid
        if faketime:
            n1, t1 = ctx.steps("bench-1")
            time.sleep(seconds)
            n2, t2 = ctx.steps("bench-2")
            result["rate"] = (n2 - n1) / (t2 - t1)
        else:
            cpu_p, cpu_c, t0 = cpu_seconds(pid), cpu_seconds(compositor), time.monotonic()
            time.sleep(seconds)
            elapsed = time.monotonic() - t0
            result["cpu_program"] = (cpu_seconds(pid) - cpu_p) / elapsed
            result["cpu_compositor"] = (cpu_seconds(compositor) - cpu_c) / elapsed
            result["peak"] = status(pid)["VmHWM"]
        session.program.terminate()
        session.wait_exit(EXIT_TIMEOUT)
    return result


def measure(size, args, program, faketime, verdicts, cpu_seconds, status, workroot, x11=None):
    """Prints the Wayland rows of one size; `x11` holds the X11 figures of the
    same run (first_frame, cpu_program, cpu_server), where there are some."""
    width, height = size
    name = f"{width}x{height}"
    runs = [run_once(program, size, args.seconds, os.path.join(workroot, f"wayland-{name}-{i}"), "", cpu_seconds,
                     status) for i in range(args.rounds)]
    rate = run_once(program, size, args.seconds, os.path.join(workroot, f"wayland-{name}-rate"), faketime,
                    cpu_seconds, status)["rate"] if faketime else float("nan")
    first = sorted(r["first_frame"] for r in runs)[len(runs) // 2]
    cpu_p = sum(r["cpu_program"] for r in runs) / len(runs)
    cpu_c = sum(r["cpu_compositor"] for r in runs) / len(runs)
    peak = max(r["peak"] for r in runs)
    line = f"e2e wayland {name}: program {cpu_p:.4f} + sway {cpu_c:.4f} CPU s/s"
    if x11:
        line += f" (X11: program {x11['cpu_program']:.4f} + X server {x11['cpu_server']:.4f})"
    verdicts.line(line)
    big = size == (3840, 2160)
    target = FIRST_FRAME_RATIO * x11["first_frame"] if big and x11 else None
    verdicts.line(f"e2e wayland {name}: first frame {first * 1000:.0f} ms after exec (median)" +
                  (f", target <= {FIRST_FRAME_RATIO} x X11's {x11['first_frame'] * 1000:.0f} ms" if target else ""),
                  first <= target if target else None)
    limit = BUFFERS * width * height * 4 + RSS_ALLOWANCE
    verdicts.line(f"e2e wayland {name}: program peak RSS {peak / MIB:.1f} MiB, target <= {BUFFERS} buffers + "
                  f"{RSS_ALLOWANCE // MIB} MiB = {limit / MIB:.1f} MiB", peak <= limit)
    verdicts.line(f"e2e wayland {name}: {rate:.1f} steps a second, target {args.steps_per_second} to within "
                  f"{args.rate_tolerance:.0%}", abs(rate - args.steps_per_second) <= args.steps_per_second *
                  args.rate_tolerance)
