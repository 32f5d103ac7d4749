"""Zero findings: every unit-test program, one end-to-end run on X11 and
two on headless sway (through screencopy, and through the portal) under
AddressSanitizer with UndefinedBehaviorSanitizer, and one end-to-end run
under valgrind's memcheck."""

import contextlib
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

from . import wayland
from .builds import HERE, ROOT, UNIT_TESTS
from .report import Check, Row
from .xrun import Running, exit_figure

LSAN_SUPPRESSIONS = os.path.join(os.path.dirname(HERE), "lsan.supp")
VALGRIND_SUPPRESSIONS = os.path.join(os.path.dirname(HERE), "valgrind.supp")
FINDING = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:")


def sanitizer_env(suppressions=LSAN_SUPPRESSIONS):
    # Full unwinding, so a suppression can name a frame deep in a library
    # built without frame pointers.
    return {"ASAN_OPTIONS": "detect_leaks=1:abort_on_error=0:exitcode=99:fast_unwind_on_malloc=0",
            "LSAN_OPTIONS": f"suppressions={suppressions}:print_suppressions=1",
            "UBSAN_OPTIONS": "print_stacktrace=1:halt_on_error=1:exitcode=99"}


@contextlib.contextmanager
def readable_suppressions():
    """The sanitizer settings with LeakSanitizer's suppressions in a folder
    of the temporary directory: the program runs as an unprivileged user,
    who must read them too."""
    shared = tempfile.mkdtemp(prefix="jumbrel-lsan-")
    try:
        os.chmod(shared, 0o755)
        supp = shutil.copy(LSAN_SUPPRESSIONS, shared)
        os.chmod(supp, 0o644)
        yield sanitizer_env(supp)
    finally:
        shutil.rmtree(shared, ignore_errors=True)


SUPPRESSIONS_USED = re.compile(r"-{20,}\nSuppressions used:\n.*?\n-{20,}\n\n?", re.S)


def split_suppressions(output):
    """LeakSanitizer's table of the suppressions it used, as "template (bytes)",
    and the output without it."""
    used = []
    for block in SUPPRESSIONS_USED.findall(output):
        for line in block.splitlines():
            m = re.match(r"\s*(\d+)\s+(\d+)\s+(\S+)", line)
            if m:
                used.append(f"{m.group(3)} ({m.group(2)} B)")
    return used, SUPPRESSIONS_USED.sub("", output)


def require(build):
    assert build.ok, f"the {build.name} build failed (see {os.path.relpath(build.log, ROOT)})"


UNIT_NAMES = ("sanitizers: unit tests under ASan+UBSan",)


def unit_tests(ctx):
    require(ctx.asan)
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    env.update(sanitizer_env())
    passed, findings, broken, suppressed = 0, 0, [], []
    for name in UNIT_TESTS:
        log = ctx.asan.path(f"{name}.endurance.log")
        with open(log, "w") as f:
            # A group of its own: what a test forked (a fake portal, a bus)
            # ends with it, even when a finding stopped the program at once.
            program = subprocess.Popen([ctx.asan.path("tests", name.split("_")[0], name)], env=env, stdout=f,
                                       stderr=subprocess.STDOUT, start_new_session=True)
            try:
                code = program.wait(timeout=600)
            except subprocess.TimeoutExpired:
                code = "timed out"
            finally:
                try:
                    os.killpg(program.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                program.wait()
        with open(log, errors="replace") as f:
            out = f.read()
        used, out = split_suppressions(out)
        suppressed += used
        m = re.search(r"\[  PASSED  \] (\d+) test", out)
        passed += int(m.group(1)) if m else 0
        findings += len(FINDING.findall(out))
        if code != 0:
            broken.append(f"{name} exit {code}")
    yield Row(UNIT_NAMES[0], not broken and findings == 0 and passed > 0,
              f"{passed} tests passed in {len(UNIT_TESTS)} programs, {findings} findings, "
              f"suppressed: {', '.join(suppressed) or 'nothing'}" +
              (f"; {', '.join(broken)} (logs in build-asan/)" if broken else ""))


ASAN_NAME = "sanitizers: one run under ASan+UBSan"


def asan_run(ctx):
    require(ctx.asan)
    with readable_suppressions() as env, \
            Running(ctx, "asan-run", window_manager=True, frozen=False, program=ctx.asan.program("jumbrel"), env=env,
                    window_timeout=30.0) as run:
        first, _, _ = run.desk.read()
        time.sleep(2.0)
        second, _, _ = run.desk.read()
        code, stderr = run.close(30)
    used, stderr = split_suppressions(stderr)
    findings = len(FINDING.findall(stderr))
    moved = first.cells != second.cells
    yield Row(ASAN_NAME, code == 0 and stderr == "" and moved,
              f"the board walked for 2 s; {findings} findings; suppressed: {', '.join(used) or 'nothing'}; "
              f"{exit_figure(code, stderr)}")


SWAY_NAMES = {False: "sanitizers: one run on headless sway through screencopy under ASan+UBSan",
              True: "sanitizers: one run on headless sway through the portal under ASan+UBSan"}


def sway_run(ctx, portal):
    """The sanitized program on headless sway for 2 s, then closed: through
    screencopy, or with screencopy hidden, through the desktop portal."""
    require(ctx.asan)
    name = "asan-sway-portal" if portal else "asan-sway"
    with readable_suppressions() as env:
        if portal:
            hide = os.path.join(ctx.release.path("tests", "e2e"), "libhide_globals.so")
            assert os.path.exists(hide), "the hiding library is not built"
            env["LD_PRELOAD"] = hide
            env["HIDE_WAYLAND_GLOBALS"] = "zwlr_screencopy_manager_v1"
            # The preloaded library comes before the sanitizers' runtime.
            env["ASAN_OPTIONS"] += ":verify_asan_link_order=0"
        with wayland.Started(ctx, name, env=env, portals=portal, program=ctx.asan.program("jumbrel")) as run:
            session = run.session
            first = session.screenshot()
            time.sleep(2.0)
            moved = session.screenshot().rows != first.rows
            code = run.close() if session.program.poll() is None else session.program.returncode
            stderr = session.program_stderr()
    used, stderr = split_suppressions(stderr)
    findings = len(FINDING.findall(stderr))
    yield Row(SWAY_NAMES[portal], code == 0 and stderr == "" and moved and findings == 0,
              f"the board walked for 2 s: {moved}; {findings} findings; suppressed: {', '.join(used) or 'nothing'}; "
              f"{exit_figure(code, stderr)}")


VALGRIND_NAME = "sanitizers: one run under valgrind memcheck"
VALGRIND_FINDINGS = 99


def valgrind_run(ctx):
    def valgrind(session):
        # Its log in the work folder, where the user may write.
        return ["valgrind", "-v", f"--error-exitcode={VALGRIND_FINDINGS}", "--leak-check=full",
                "--show-leak-kinds=definite,indirect", "--num-callers=40", "--errors-for-leak-kinds=definite,indirect",
                f"--suppressions={session.reachable(VALGRIND_SUPPRESSIONS)}",
                f"--log-file={os.path.join(session.workdir, 'valgrind.log')}"]
    with Running(ctx, "valgrind-run", window_manager=True, frozen=False, around=valgrind,
                 window_timeout=60.0) as run:
        first, _, _ = run.desk.read()
        time.sleep(2.0)
        second, _, _ = run.desk.read()
        code, stderr = run.close(60)
        with open(os.path.join(run.session.workdir, "valgrind.log")) as f:
            text = f.read()
    errors = re.search(r"ERROR SUMMARY: (\d+) errors", text)
    lost = {kind: re.search(rf"{kind} lost: ([\d,]+) bytes", text) for kind in ("definitely", "indirectly")}
    # Only ours: valgrind's own list covers the system's libraries.
    used = sorted({f"{name} ({count}x)" for count, name in
                   re.findall(r"used_suppression:\s+(\d+)\s+(.+?)\s+\S*valgrind\.supp:\d+", text)})
    figure = (f"{errors.group(1) if errors else '?'} errors, " +
              ", ".join(f"{k} lost {m.group(1) if m else 0} B" for k, m in lost.items()) +
              f"; suppressed: {'; '.join(used) or 'nothing'}; the board walked: {first.cells != second.cells}; "
              f"{exit_figure(code, stderr)}")
    yield Row(VALGRIND_NAME, code == 0 and errors is not None and errors.group(1) == "0", figure)


# The sanitized unit tests take long and barely measure time: they run
# beside other tests.
CHECKS = [Check("sanitizers_unit_tests", UNIT_NAMES, unit_tests, builds=("sanitizers",), alone=False,
                timeout=1800),
          Check("sanitizers_x11", (ASAN_NAME,), asan_run, builds=("sanitizers",)),
          Check("sanitizers_sway", (SWAY_NAMES[False],), lambda ctx: sway_run(ctx, False), builds=("sanitizers",)),
          Check("sanitizers_sway_portal", (SWAY_NAMES[True],), lambda ctx: sway_run(ctx, True),
                builds=("sanitizers",)),
          Check("valgrind", (VALGRIND_NAME,), valgrind_run)]
