"""The soak: the program at 1920x1080 under openbox for the whole run,
sampled as it goes: its memory, the steps it has taken (read off the board
against the walk of seed 0) and whether it has said anything."""

import time

from board_view import RATE_TOLERANCE, STEPS_PER_SECOND
from session import frozen_clock

from .report import Check, Row
from .xrun import Desk, Program, Walk, XSession, ask_to_close, memory, mib

SIZE = (1920, 1080)
# Memory may settle in the first part of the run; after that it stays flat
# within what the allocator rounds to.
RSS_SLACK = 512 * 1024

NAMES = ("soak: memory flat after the warm-up", "soak: steps per second steady", "soak: no X error, closes with 0")


def soak(ctx, seconds):
    warm_up = min(60.0, seconds / 6)
    interval = 5.0 if seconds <= 120 else 30.0
    with XSession(ctx.workdir("soak"), *SIZE, window_manager=True) as session:
        desk = Desk(session, ctx.xclient)
        session.start_window_manager()
        program = Program(session, [ctx.jumbrel], env=frozen_clock(ctx.faketime))
        window = program.wait_window()
        walk = Walk()
        samples = []   # (time, steps, rss)
        baseline = None
        start = time.monotonic()
        while True:
            reading, taken, _ = desk.read()
            last = samples[-1] if samples else (program.started, 0, 0)
            most = int((taken - last[0]) * STEPS_PER_SECOND * 2) + 200
            steps = walk.follow(reading, most)
            assert steps is not None, f"the board left the walk of seed 0 after {walk.steps} steps"
            rss, _ = memory(program.pid)
            samples.append((taken, steps, rss))
            if baseline is None and taken - start >= warm_up:
                baseline = rss
            assert program.running(), f"it ended with {program.process.returncode}"
            if taken - start >= seconds:
                break
            time.sleep(max(0.0, min(interval, start + seconds - time.monotonic())))
        rss, peak = memory(program.pid)
        stderr_during = program.stderr()
        ask_to_close(session, ctx.xclient, window)
        code = program.wait(10)
        stderr = program.stderr()

    growth = rss - baseline
    yield Row(NAMES[0], growth <= RSS_SLACK,
              f"start {mib(samples[0][2])}, after {warm_up:.0f} s {mib(baseline)}, end {mib(rss)}, "
              f"peak {mib(peak)} over {samples[-1][0] - start:.0f} s")
    rates = [(b[1] - a[1]) / (b[0] - a[0]) for a, b in zip(samples, samples[1:])]
    steady = all(abs(r - STEPS_PER_SECOND) <= STEPS_PER_SECOND * RATE_TOLERANCE for r in rates)
    overall = (samples[-1][1] - samples[0][1]) / (samples[-1][0] - samples[0][0])
    yield Row(NAMES[1], steady and bool(rates),
              f"{overall:.1f} steps/s overall, per {interval:.0f} s: min {min(rates):.1f}, max {max(rates):.1f}; "
              f"{samples[-1][1]} steps")
    yield Row(NAMES[2], code == 0 and stderr == "" and stderr_during == "",
              f"exit code {code}, stderr {stderr.strip()[:200]!r}")


CHECKS = [Check("soak", NAMES, lambda ctx: soak(ctx, ctx.soak_seconds), soaks=True)]
