"""The cases in which the system refuses the program a timer, as one table
run on each desktop that can show the program's error box: a preloaded
timerfd_create (refuse_timers) fails on the chosen call. Each desktop's
runner says how its desktop starts and is seen through a Desk, and takes
the table's cases under its own names (failure_cases)."""

import os
import time
from dataclasses import dataclass

from session import EXIT_TIMEOUT, SETTLE, wait_for


class Desk:
    """How the failure cases start, see and drive one desktop: its name in
    the program's stderr lines, and the methods below."""

    stderr_name = ""   # "X11", "Wayland"

    def session(self, args, name):
        """The desktop of the case `name`, a context manager giving the session."""
        raise NotImplementedError

    def boxes(self, session):
        """The error boxes that show: the program's windows titled with its name."""
        raise NotImplementedError

    def main_windows(self, session):
        """The program's main windows that show: titled Jumbrel."""
        raise NotImplementedError

    def check_box(self, box):
        """What the desktop says of the box beyond its title, judged."""

    def dismiss(self, session, box, key):
        """`key` pressed in the error box."""
        raise NotImplementedError

    def close(self, session):
        """The main window closed as the desktop closes a window."""
        raise NotImplementedError


def start_refused(desk, session, args, refused_call, stderr=None, argv=None):
    """The program (or `argv`) started with its `refused_call`th timer refused."""
    assert args.refuse_timers and os.path.exists(args.refuse_timers), "the timer-refusing library is not built"
    session.start_program(argv or [args.jumbrel], {"LD_PRELOAD": args.refuse_timers,
                                                   "REFUSE_TIMERFD_CALLS": str(refused_call)}, stderr=stderr)


def error_box(desk, session, failure=""):
    """The error box once it shows; the program must not end before."""
    found = []
    wait_for(lambda: found.extend(desk.boxes(session)) or found or session.program.poll() is not None,
             f"{failure}the error box did not show")
    code = session.program.poll()
    assert found, f"{failure}no error box; jumbrel ended with {code}: {session.program_stderr()!r}"
    return found[0]


def timers_refused_lines(desk, *lines):
    """The program's stderr once its timer is refused: the system's reason, then the box's text."""
    return "".join([f"{desk.stderr_name}: cannot create a timer: Too many open files\n"] +
                   [f"jumbrel: {line}\n" for line in lines])


def load_failure(desk, args, name):
    """No timer while the form loads: the error box names the component and
    property that failed, Enter dismisses it, and the program ends with 1
    without ever showing its main window."""
    with desk.session(args, name) as session:
        start_refused(desk, session, args, 1)
        box = error_box(desk, session)
        session.screenshot("error_box")
        desk.check_box(box)
        assert desk.main_windows(session) == [], "the main window showed although the form never loaded"
        desk.dismiss(session, box, "Return")
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 1, f"exit code {code}, wanted 1"
        wanted = timers_refused_lines(desk, "Error reading Timer1.OnTimer: Not enough timers available.")
        assert session.program_stderr() == wanted, f"stderr {session.program_stderr()!r}"


def tick_timer_refused(desk, args, name):
    """No 10 ms timer: one error box over the first board; once Escape has
    dismissed it the board stands still, and closing still ends with 0."""
    with desk.session(args, name) as session:
        start_refused(desk, session, args, 2)
        box = error_box(desk, session)
        wait_for(lambda: desk.main_windows(session), "the main window did not show behind the error box")

        def grid_behind_box():
            shot = session.screenshot("error_box_over_board")
            return all(shot.rgb(x, y) == (0, 0, 0) for x, y in ((128, 5), (5, 96), (896, 700)))
        wait_for(grid_behind_box, "the first board is not shown behind the error box")
        desk.dismiss(session, box, "Escape")
        wait_for(lambda: not desk.boxes(session), "the error box stayed open")
        time.sleep(SETTLE)
        before = session.screenshot("still_board")
        time.sleep(0.5)
        assert session.screenshot().rows == before.rows, "the board moved although no timer drives it"
        desk.close(session)
        code = session.wait_exit(EXIT_TIMEOUT)
        assert code == 0, f"exit code {code}, wanted 0"
        wanted = timers_refused_lines(desk, "Not enough timers available.")
        assert session.program_stderr() == wanted, f"stderr {session.program_stderr()!r}"


def box_whatever_stderr(desk, args, name):
    """Started with stderr closed, and with stderr a pipe nobody reads, the
    program still shows its error box when the form cannot load, and ends
    with 1 once it is dismissed: its stderr line neither reaches the
    display's connection in its place nor ends it by SIGPIPE."""
    with desk.session(args, name) as session:
        for how in ("closed", "a pipe without a reader"):
            if how == "closed":
                start_refused(desk, session, args, 1,
                              argv=["/bin/sh", "-c", 'exec "$0" 2>&-', session.reachable(args.jumbrel)])
            else:
                read_end, write_end = os.pipe()
                os.close(read_end)
                start_refused(desk, session, args, 1, stderr=write_end)
                os.close(write_end)
            box = error_box(desk, session, f"stderr {how}: ")
            desk.dismiss(session, box, "Return")
            code = session.wait_exit(EXIT_TIMEOUT)
            assert code == 1, f"stderr {how}: exit code {code}, wanted 1"


@dataclass
class Failure:
    name: str     # the case's name, after the desktop's prefix
    run: object   # a function of the desk, the arguments and the case's name


FAILURES = [
    Failure("load_failure_error_box", load_failure),
    Failure("tick_timer_refused", tick_timer_refused),
    Failure("error_box_whatever_stderr", box_whatever_stderr),
]


def failure_cases(desk, prefix=""):
    """Each failure case's name on this desktop (`prefix` and the table's
    name) and the function that runs it."""
    return {prefix + failure.name: (lambda args, failure=failure: failure.run(desk, args, prefix + failure.name))
            for failure in FAILURES}
