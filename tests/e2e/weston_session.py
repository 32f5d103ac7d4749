"""One private headless weston for an end-to-end case on Wayland: a
compositor with neither a capture protocol for clients nor a portal. Its
debug protocol is on only for the scene graph that says which windows show;
the program never binds it. As root, weston, the program and every tool run
as an unprivileged user; everything it starts it ends by PID."""

import os

from session import START_TIMEOUT, Session, unprivileged_user, wait_for

SOCKET = "wayland-1"


class WestonSession(Session):
    LOG_NAME = "weston.log"

    def __init__(self, workdir, width, height):
        super().__init__(workdir, unprivileged_user())
        self.width, self.height = width, height
        self.compositor = None

    def _start(self):
        self._fresh_workdir()
        self._short_runtime()
        self.env = self.base_env(self.workdir, WAYLAND_DISPLAY=SOCKET)
        self.compositor = self.background(
            ["weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={SOCKET}",
             f"--width={self.width}", f"--height={self.height}", "--idle-time=0", "--debug"], self.LOG_NAME)
        wait_for(lambda: os.path.exists(os.path.join(self.runtime, SOCKET)) or self.compositor.poll() is not None,
                 "weston opened no Wayland socket", START_TIMEOUT)
        assert self.compositor.poll() is None, "weston did not start:\n" + self.log()

    def toplevels(self):
        """(title, app_id) of every xdg_toplevel weston shows."""
        out = self.run("timeout", "1", "weston-debug", "scene-graph", check=False, timeout=5).stdout
        found = []
        marker = "top-level window '"
        for line in out.splitlines():
            if marker in line:
                rest = line.split(marker, 1)[1]
                title, _, tail = rest.partition("' of ")
                found.append((title, tail.split(",")[0]))
        return found
