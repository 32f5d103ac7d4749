"""What the program leaves for others to see: shared memory (it has none),
the files it writes (none, with the bitmap face and with the fallback face
through fontconfig), the environment it reads."""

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
FRAME = re.compile(r'^ > (\S+?)\(')   # a frame of strace -k: " > /path/lib.so(symbol+0x12) [0x34]"
FONT_LIBRARY = "libfontconfig"


def traced_calls(trace):
    """(call, args, result, libraries on its stack) of an strace -k log."""
    calls = []
    for line in trace.splitlines():
        m = CALL.match(line)
        if m:
            calls.append(m.groups() + ([],))
        elif calls and (frame := FRAME.match(line)):
            calls[-1][3].append(os.path.basename(frame.group(1)))
    return calls


def disk_writes(calls):
    """The calls that would write to or change a file outside /dev and /proc,
    each as (text, whether the font library made it)."""
    found = []
    for call, args, result, stack in calls:
        paths = re.findall(r'"([^"]*)"', args)
        if not paths or all(p.startswith(("/dev/", "/proc/")) for p in paths):
            continue
        by_font_library = any(lib.startswith(FONT_LIBRARY) for lib in stack)
        if call in ("open", "openat", "openat2") and any(flag in args for flag in WRITE_FLAGS):
            found.append((f"{call} {paths[0]} = {result}", by_font_library))
        elif call in CHANGING_CALLS:
            found.append((f"{call} {' '.join(paths)} = {result}", by_font_library))
    return found


def opened(calls, predicate):
    """Whether a successful open of a path that satisfies `predicate` is among the calls."""
    return any(call in ("open", "openat", "openat2") and not result.startswith("-1") and
               predicate(re.findall(r'"([^"]*)"', args)[0])
               for call, args, result, _ in calls if '"' in args)


FONTS_WINE = "/usr/share/wine/fonts"
FONTCONFIG_CONFIG = "/etc/fonts/fonts.conf"


def without_fonts_wine():
    """The command around a program that runs it in a mount namespace of its
    own in which fonts-wine's directory is an empty read-only tmpfs: the
    renderer finds no bitmap face and takes its way through fontconfig, as
    on a system without fonts-wine. Nothing outside the namespace sees the
    change."""
    if not os.path.isdir(FONTS_WINE):
        return []   # nothing to hide: the renderer takes that way anyway
    script = 'mount -t tmpfs -o ro,size=4k,mode=755 jumbrel-test "$0" && exec "$@"'
    # Without root, a user namespace of its own lends the right to mount.
    user = [] if os.geteuid() == 0 else ["--user", "--map-root-user"]
    return ["unshare", *user, "--mount", "--propagation", "private", "--", "sh", "-c", script, FONTS_WINE]


def bitmap_face_taken(calls):
    problems = []
    if not opened(calls, lambda p: p.startswith(FONTS_WINE + "/") and p.endswith(".fon")):
        problems.append("no bitmap face of fonts-wine opened")
    if opened(calls, lambda p: p == FONTCONFIG_CONFIG):
        problems.append("fontconfig started")
    return problems


def fallback_taken(calls):
    problems = []
    if opened(calls, lambda p: p.startswith(FONTS_WINE + "/")):
        problems.append("a file of fonts-wine opened")
    if not opened(calls, lambda p: p == FONTCONFIG_CONFIG):
        problems.append("fontconfig not started")
    if not opened(calls, lambda p: p.endswith((".ttf", ".otf"))):
        problems.append("no outline face opened")
    return problems


STRACE_NAME = "security: no file written, bitmap face"
STRACE_FALLBACK_NAME = "security: no file of its own written, fallback face through fontconfig"


def no_disk_writes(ctx, name, log_name, outer, font_path):
    """The program's file calls under strace, with the stack of each: it writes
    no file of its own; what the font library writes (its caches) is named.
    strace writes its log in the work folder, where the user may write."""
    def strace(session):
        return ["strace", "-f", "-qq", "-k", "-e", "trace=%file", "-o", os.path.join(session.workdir, log_name)]
    with Running(ctx, log_name.removesuffix(".log"), frozen=False, around=strace, outer=outer,
                 window_timeout=20.0, by_pid=False) as run:
        time.sleep(1.0)
        code, stderr = run.close(10)
        with open(os.path.join(run.session.workdir, log_name)) as f:
            calls = traced_calls(f.read())
    writes = disk_writes(calls)
    own = [text for text, by_font_library in writes if not by_font_library]
    caches = [text for text, by_font_library in writes if by_font_library]
    wrong_path = font_path(calls)
    yield Row(name, not own and not wrong_path and bool(calls) and clean_exit(code, stderr),
              f"{len(calls)} file calls, {len(own)} writing" + (f": {own[:4]}" if own else "") +
              f"; by fontconfig {len(caches)}" + (f": {caches[:4]}" if caches else "") +
              (f"; not the font path meant: {', '.join(wrong_path)}" if wrong_path else "") +
              f"; {exit_figure(code, stderr)}")


def no_disk_writes_bitmap_face(ctx):
    return no_disk_writes(ctx, STRACE_NAME, "strace-file.log", (), bitmap_face_taken)


def no_disk_writes_fallback(ctx):
    return no_disk_writes(ctx, STRACE_FALLBACK_NAME, "strace-file-fallback.log", without_fonts_wine(),
                          fallback_taken)


# Whose variables the program may read, by the library that reads them.
DISPLAY_LIBRARIES = ("libxcb", "libXau", "libXdmcp", "libwayland-client")
FONT_LIBRARIES = ("libfontconfig", "libfreetype", "libexpat", "libpng", "libbrotli", "libz")
LOCALE_VARIABLES = re.compile(r"^(LANG|LANGUAGE|LC_[A-Z_]+|LOCPATH)$")
# DISPLAY named in the message when it cannot be opened; the Wayland ones
# looked at before a connection is tried.
OWN_VARIABLES = ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR")
# The C++ runtime's own settings, which libstdc++ (from GCC 14 on) reads as it
# starts in every C++ program: the runtime's reading, not the program's.
RUNTIME_VARIABLES = {"GLIBCXX_TUNABLES": ("libstdc++",)}
ENV_NAME = "security: reads only display and locale variables"


def environment(ctx):
    logger = getenv_logger(ctx.release)
    with Running(ctx, "getenv", frozen=False, env={"LD_PRELOAD": logger}) as run:
        time.sleep(0.5)
        code, stderr = run.close()
    reads, other = {}, []
    for line in stderr.splitlines():
        parts = line.split(" ", 2)
        if parts[0] == "getenv-log" and len(parts) == 3:
            reads.setdefault(parts[1], set()).add(os.path.basename(parts[2]))
        else:
            other.append(line)
    display, font, locale, runtime, foreign = set(), set(), set(), set(), []
    for name, readers in sorted(reads.items()):
        for reader in readers:
            if reader == "jumbrel" and name in OWN_VARIABLES or reader.startswith(DISPLAY_LIBRARIES):
                display.add(name)
            elif LOCALE_VARIABLES.match(name):
                locale.add(name)
            elif reader.startswith(RUNTIME_VARIABLES.get(name, ())):
                runtime.add(name)
            elif reader.startswith(FONT_LIBRARIES):
                font.add(name)
            else:
                foreign.append(f"{name} by {reader}")
    held = not foreign and not other and code == 0
    yield Row(ENV_NAME, held,
              f"display: {' '.join(sorted(display)) or '-'}; locale: {' '.join(sorted(locale)) or '-'}; "
              f"font libraries: {' '.join(sorted(font)) or '-'}; C++ runtime: {' '.join(sorted(runtime)) or '-'}" +
              (f"; others: {', '.join(foreign)}" if foreign else "") +
              (f"; stderr {other[:3]}" if other else "") + f"; exit code {code}")


CHECKS = [
    Check("security_shared_memory", (SHM_NAME,), shared_memory),
    Check("security_no_writes", (STRACE_NAME,), no_disk_writes_bitmap_face),
    Check("security_no_writes_fallback_face", (STRACE_FALLBACK_NAME,), no_disk_writes_fallback),
    Check("security_environment", (ENV_NAME,), environment),
]
