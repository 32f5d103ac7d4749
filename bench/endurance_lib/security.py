"""What the program leaves for others to see: shared memory (it has none),
the files it writes (none), the environment it reads."""

import os
import re
import time

from .builds import getenv_logger
from .report import Check, Row
from .xrun import Running, clean_exit, exit_figure, memory, mib


def segments():
    """shmid -> creator pid of every System V segment."""
    found = {}
    with open("/proc/sysvipc/shm") as f:
        header = f.readline().split()
        for line in f:
            fields = dict(zip(header, line.split()))
            found[int(fields["shmid"])] = int(fields["cpid"])
    return found


# Mappings whose pages another process could map as well.
SHARED_MAPPING_NAMES = ("/SYSV", "/dev/shm/", "/memfd:")


def shared_mappings(pid):
    """The program's mappings of System V segments, POSIX shared memory and memfds."""
    found = []
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            fields = line.split(maxsplit=5)
            name = fields[5].strip() if len(fields) > 5 else ""
            if name.startswith(SHARED_MAPPING_NAMES):
                found.append(name)
    return found


SHM_NAME = "security: no shared memory, and no picture of the screen in the program's memory"
# Big enough that one picture of the screen dwarfs what the program needs besides.
SHM_SCREEN = (3840, 2160)


def shared_memory(ctx):
    width, height = SHM_SCREEN
    screen_bytes = width * height * 4
    with Running(ctx, "shared-memory", size=SHM_SCREEN, frozen=False) as run:
        time.sleep(0.5)
        own = [shmid for shmid, cpid in segments().items() if cpid == run.program.pid]
        mapped = shared_mappings(run.program.pid)
        _, peak = memory(run.program.pid)
        code, stderr = run.close()
    held = not own and not mapped and peak < screen_bytes and clean_exit(code, stderr)
    yield Row(SHM_NAME, held, f"{len(own)} System V segments, {len(mapped)} shared mappings" +
              (f" {mapped[:3]}" if mapped else "") + f"; peak RSS {mib(peak)} against {mib(screen_bytes)} for "
              f"one picture of the {width}x{height} screen; {exit_figure(code, stderr)}")


WRITE_FLAGS = ("O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND")
CHANGING_CALLS = ("creat", "mkdir", "mkdirat", "unlink", "unlinkat", "rmdir", "rename", "renameat", "renameat2",
                  "link", "linkat", "symlink", "symlinkat", "truncate", "chmod", "fchmodat", "chown", "fchownat",
                  "lchown", "utime", "utimes", "utimensat", "mknod", "mknodat")
CALL = re.compile(r'^\d+\s+(\w+)\((.*)\)\s+=\s+(.*)$')


def disk_writes(trace):
    """The calls of an strace %file log that would write to or change a file
    outside /dev and /proc."""
    found = []
    for line in trace.splitlines():
        m = CALL.match(line)
        if not m:
            continue
        call, args, result = m.groups()
        paths = re.findall(r'"([^"]*)"', args)
        if not paths or all(p.startswith(("/dev/", "/proc/")) for p in paths):
            continue
        if call in ("open", "openat", "openat2") and any(flag in args for flag in WRITE_FLAGS):
            found.append(f"{call} {paths[0]} = {result}")
        elif call in CHANGING_CALLS:
            found.append(f"{call} {' '.join(paths)} = {result}")
    return found


STRACE_NAME = "security: nothing written to disk"


def no_disk_writes(ctx):
    log = os.path.join(ctx.out, "strace-file.log")
    argv = ["strace", "-f", "-qq", "-e", "trace=%file", "-o", log, ctx.jumbrel]
    with Running(ctx, "strace", frozen=False, argv=argv, window_timeout=20.0, by_pid=False) as run:
        time.sleep(1.0)
        code, stderr = run.close(10)
    with open(log) as f:
        trace = f.read()
    calls = sum(1 for line in trace.splitlines() if CALL.match(line))
    writes = disk_writes(trace)
    yield Row(STRACE_NAME, not writes and calls > 0 and clean_exit(code, stderr),
              f"{calls} file calls, {len(writes)} writing" + (f": {writes[:4]}" if writes else "") +
              f"; {exit_figure(code, stderr)}")


# Whose variables the program may read, by the library that reads them.
DISPLAY_LIBRARIES = ("libxcb", "libXau", "libXdmcp")
FONT_LIBRARIES = ("libfontconfig", "libfreetype", "libexpat", "libpng", "libbrotli", "libz")
LOCALE_VARIABLES = re.compile(r"^(LANG|LANGUAGE|LC_[A-Z_]+|LOCPATH)$")
OWN_VARIABLES = ("DISPLAY",)   # named in the message when it cannot be opened
ENV_NAME = "security: reads only display and locale variables"


def environment(ctx):
    logger = getenv_logger(ctx.release)
    with Running(ctx, "getenv", frozen=False, argv=["env", f"LD_PRELOAD={logger}", ctx.jumbrel]) as run:
        time.sleep(0.5)
        code, stderr = run.close()
    reads, other = {}, []
    for line in stderr.splitlines():
        parts = line.split(" ", 2)
        if parts[0] == "getenv-log" and len(parts) == 3:
            reads.setdefault(parts[1], set()).add(os.path.basename(parts[2]))
        else:
            other.append(line)
    display, font, locale, foreign = set(), set(), set(), []
    for name, readers in sorted(reads.items()):
        for reader in readers:
            if reader == "jumbrel" and name in OWN_VARIABLES or reader.startswith(DISPLAY_LIBRARIES):
                display.add(name)
            elif LOCALE_VARIABLES.match(name):
                locale.add(name)
            elif reader.startswith(FONT_LIBRARIES):
                font.add(name)
            else:
                foreign.append(f"{name} by {reader}")
    held = not foreign and not other and code == 0
    yield Row(ENV_NAME, held,
              f"display: {' '.join(sorted(display)) or '-'}; locale: {' '.join(sorted(locale)) or '-'}; "
              f"font libraries: {' '.join(sorted(font)) or '-'}" +
              (f"; others: {', '.join(foreign)}" if foreign else "") +
              (f"; stderr {other[:3]}" if other else "") + f"; exit code {code}")


CHECKS = [
    Check((SHM_NAME,), shared_memory),
    Check((STRACE_NAME,), no_disk_writes),
    Check((ENV_NAME,), environment),
]
