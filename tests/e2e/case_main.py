"""The end of every Wayland case script: the case looked up by name, a skip
when a tool the desktop needs is not installed, and one PASS or FAIL line,
with the exit code ctest reads (77 for a skip)."""

import shutil
import sys

SKIP = 77


def missing_tool(tools):
    """The first of `tools` not on PATH, or None."""
    return next((tool for tool in tools if shutil.which(tool) is None), None)


def run_named_case(name, cases, args, tools=()):
    """Runs cases[name](args): 0 when it passes, 1 when an assertion fails,
    2 for an unknown case, SKIP when one of `tools` is not installed."""
    if name not in cases:
        print(f"unknown case {name}", file=sys.stderr)
        return 2
    tool = missing_tool(tools)
    if tool is not None:
        print(f"SKIP: {tool} is not installed", file=sys.stderr)
        return SKIP
    try:
        cases[name](args)
    except AssertionError as e:
        print(f"FAIL {name}: {e}", file=sys.stderr)
        return 1
    print(f"PASS {name}")
    return 0
