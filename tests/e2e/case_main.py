"""The command line every end-to-end runner ends through: the options all
cases take (the program, the folder of the screenshots, libfaketime), the
runner's own, `--list` for the names of its cases (CMake makes one test of
each), and one case run by name, with one PASS, FAIL or SKIP line and the
exit code ctest reads: 0 passed, 1 failed, 2 for an unknown case, 77 skipped.

A case skips when it cannot run here: a tool of `tools` is not on PATH, the
runner's `skip` hook names a reason, or the case raises Skip. What is missing
because the set-up did not install it (Skip(..., installable=True)) fails
instead under CI (CI=true), where scripts/setup-deps has run; what no set-up
changes (the tests run as an unprivileged user, a desktop that cannot do
what the case needs) stays a skip there too."""

import argparse
import os
import shutil
import sys
import time

SKIP = 77


class Skip(Exception):
    """The case cannot run here, for `reason`. `installable`: what is missing
    is something scripts/setup-deps installs."""

    def __init__(self, reason, installable=True):
        super().__init__(reason)
        self.reason, self.installable = reason, installable


def missing_tool(tools):
    """The first of `tools` not on PATH, or None."""
    return next((tool for tool in tools if shutil.which(tool) is None), None)


def elf_machine(path):
    """The machine an ELF file is built for (its e_machine), or None."""
    with open(path, "rb") as f:
        header = f.read(20)
    if len(header) < 20 or header[:4] != b"\x7fELF":
        return None
    return int.from_bytes(header[18:20], "little" if header[5] == 1 else "big")


def runs_emulated(program):
    """Whether `program` is built for another machine than this Python, so
    that it runs under an emulator (qemu-user through binfmt_misc)."""
    return elf_machine(program) not in (None, elf_machine(sys.executable))


def under_ci():
    return os.environ.get("CI") == "true"


def parse(options):
    parser = argparse.ArgumentParser(description=sys.modules["__main__"].__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--jumbrel", help="the program under test")
    parser.add_argument("--out", help="the folder the cases work and keep their screenshots in")
    parser.add_argument("--faketime", default="", help="the libfaketime library to preload")
    for option in options:
        parser.add_argument(option, default="")
    parser.add_argument("--list", action="store_true", help="print the names of the cases, one a line")
    parser.add_argument("case", nargs="?")
    args = parser.parse_args()
    if not args.list:
        if args.case is None:
            parser.error("a case to run is needed, or --list")
        for name in ("jumbrel", "out"):
            if not getattr(args, name):
                parser.error(f"--{name} is needed")
    return args


def case_main(cases, options=(), tools=(), skip=None, enter=None):
    """Runs the case named on the command line; its exit code.

    `cases` maps each name to a function of the parsed arguments, which
    raises AssertionError when the case fails. `options` are the runner's
    own options (each a string like "--xclient"). `tools` are needed on PATH
    by every case, or a function of the case's name giving them. `skip(name,
    args)` returns a Skip when the case cannot run here, else None.
    `enter(name, args)`, when given, runs once the case may run, and may
    return an exit code in its place (a runner that runs the case again in
    a namespace of its own)."""
    args = parse(options)
    if args.list:
        print("\n".join(cases))
        return 0
    name = args.case
    if name not in cases:
        print(f"unknown case {name}; the cases are {', '.join(cases)}", file=sys.stderr)
        return 2
    try:
        tool = missing_tool(tools(name) if callable(tools) else tools)
        if tool is not None:
            raise Skip(f"{tool} is not installed")
        reason = skip(name, args) if skip else None
        if reason is not None:
            raise reason
        if enter is not None:
            code = enter(name, args)
            if code is not None:
                return code
        started = time.monotonic()
        cases[name](args)
    except Skip as e:
        if e.installable and under_ci():
            print(f"FAIL {name}: {e.reason}, which the set-up installs", file=sys.stderr)
            return 1
        print(f"SKIP: {e.reason}", file=sys.stderr)
        return SKIP
    except AssertionError as e:
        print(f"FAIL {name}: {e}", file=sys.stderr)
        return 1
    print(f"PASS {name} ({time.monotonic() - started:.1f} s)")
    return 0


def run(cases, **kwargs):
    """case_main's exit code as the runner's."""
    sys.exit(case_main(cases, **kwargs))
