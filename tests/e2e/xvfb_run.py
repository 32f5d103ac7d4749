#!/usr/bin/env python3
"""Runs a command on an X server of its own, an Xvfb started the way the
end-to-end tests start theirs (session.start_xvfb: the first free display,
which it reports through -displayfd, at 96 dpi, without TCP), with DISPLAY
naming it; the server ends, by its PID, when the command does. With --user
(as root), the server runs as that user, as the tests' servers do. The exit
code is the command's.
  xvfb_run.py [--user NAME] [--depth N] WIDTHxHEIGHT COMMAND [ARG...]"""

import argparse
import os
import pwd
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from session import end_process, start_xvfb  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--user", help="the user the server runs as (the caller's unless given)")
    parser.add_argument("--depth", type=int, default=24)
    parser.add_argument("size", help="the screen, like 1024x768")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    width, _, height = args.size.partition("x")
    if not (width.isdigit() and height.isdigit()) or not args.command:
        parser.error("a size like 1024x768 and a command are needed")
    user = None
    if args.user:
        entry = pwd.getpwnam(args.user)
        user = entry.pw_uid, entry.pw_gid
    server, display = start_xvfb(int(width), int(height), args.depth, subprocess.DEVNULL, user=user)
    try:
        return subprocess.run(args.command, env=dict(os.environ, DISPLAY=display)).returncode
    finally:
        end_process(server)


if __name__ == "__main__":
    sys.exit(main())
