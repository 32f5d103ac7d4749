"""What the private headless wlroots desktops of the end-to-end cases share,
and the desktops beyond sway. Each compositor runs on wlroots' headless
backend with its software renderer; the screenshots are grim's, through
wlr-screencopy, as the user sees the outputs; the desktop is a wallpaper
whose every cell differs. As root, the compositor, the program and every
tool run as an unprivileged user. Everything a session starts it ends by PID.

  labwc: its output's mode and scale set with wlr-randr, swaybg's wallpaper,
    a blank pointer (labwc draws its pointer into every screenshot);
  phoc: Phosh's compositor, its output set with wlr-randr,
    swaybg's wallpaper;
  cage: a kiosk that shows its one application maximised, and no layer-shell
    wallpaper: the picture is an X client's window of the tests' own known
    desktop on cage's Xwayland, which cage shows as it shows any window."""

import json
import os
import time

from images import PpmImage, write_blank_cursor, write_wallpaper
from session import START_TIMEOUT, Session, unprivileged_user, wait_for

OUTPUT = "HEADLESS-1"   # the one output wlroots' headless backend makes first


class WlrootsSession(Session):
    """A headless wlroots compositor (`_start_compositor`) with a screen of
    width x height physical pixels at `scale`."""

    COMPOSITOR = ""   # the compositor's name, for failures

    def __init__(self, workdir, width, height, scale=1):
        super().__init__(workdir, unprivileged_user())
        self.name = os.path.basename(workdir)
        self.width, self.height, self.scale = width, height, scale
        self.compositor = None

    def seen_size(self):
        """The screen in physical pixels, as the user sees it."""
        return self.width, self.height

    # -- lifetime -------------------------------------------------------
    def _start(self):
        self.screens = os.path.join(self.workdir, "..", "screens")
        self._fresh_workdir()
        self._short_runtime()
        self.wallpaper = os.path.join(self.workdir, "wallpaper.png")
        write_wallpaper(self.wallpaper, *self.seen_size())
        self.env = self.base_env(self.workdir, WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                                 WLR_LIBINPUT_NO_DEVICES="1")
        self._start_compositor()

    def _start_compositor(self):
        raise NotImplementedError

    def wait_for_socket(self):
        """Waits for the compositor's Wayland socket in the runtime folder,
        which the desktop's clients then reach through WAYLAND_DISPLAY."""
        deadline = time.monotonic() + START_TIMEOUT
        socket = None
        while time.monotonic() < deadline and socket is None:
            if self.compositor.poll() is not None:
                raise AssertionError(f"{self.COMPOSITOR} did not start:\n" + self.log())
            for name in sorted(os.listdir(self.runtime)):
                if name.startswith("wayland-") and not name.endswith(".lock"):
                    socket = name
            time.sleep(0.05)
        assert socket is not None, f"{self.COMPOSITOR} opened no Wayland socket:\n" + self.log()
        self.env["WAYLAND_DISPLAY"] = socket

    def wait_for_wallpaper(self):
        """The wallpaper is up once a screenshot shows it; a few pixels in,
        for at a fractional scale the edges are blended with black."""
        wait_for(lambda: self.shows_wallpaper(4), f"the wallpaper did not show on {self.COMPOSITOR}", START_TIMEOUT)

    def start_wallpaper(self):
        """write_wallpaper's picture on the output's background layer (layer-shell)."""
        self.background(["swaybg", "-o", OUTPUT, "-i", self.wallpaper, "-m", "fill"], "swaybg.log")
        self.wait_for_wallpaper()

    # -- tools ----------------------------------------------------------
    def screenshot(self, name=None, output=None):
        """What the outputs show, or the one named, as the user sees it."""
        result = self.run("grim", "-t", "ppm", *(["-o", output] if output else []), "-", check=False, text=False)
        if result.returncode != 0:
            raise AssertionError("grim failed: " + result.stderr.decode(errors="replace"))
        image = PpmImage(result.stdout)
        if name is not None:
            self.save(name, result.stdout)
        return image

    def save(self, name, data):
        """Keeps a screenshot for a person to look at, as PPM, readable by root only."""
        os.makedirs(self.screens, exist_ok=True)
        path = os.path.join(self.screens, f"{self.name}-{name}.ppm")
        with open(path, "wb") as f:
            f.write(data)

    def set_output(self):
        """The output's mode and scale set as a settings tool sets them
        (wlr-output-management), once the compositor says it has them and
        a screenshot is of the mode's size."""
        self.run("wlr-randr", "--output", OUTPUT, "--custom-mode", f"{self.width}x{self.height}",
                 "--scale", str(self.scale))

        def applied():
            output = self.output_state()
            current = [m for m in output.get("modes", []) if m.get("current")]
            if output.get("scale") != self.scale or [(m["width"], m["height"]) for m in current] != \
                    [(self.width, self.height)]:
                return False
            shot = self.screenshot_or_none()
            return shot is not None and (shot.width, shot.height) == (self.width, self.height)
        wait_for(applied, f"{self.COMPOSITOR} did not take the mode {self.width}x{self.height} at scale "
                          f"{self.scale}: {self.output_state()}", START_TIMEOUT)

    def output_state(self):
        """The output as wlr-randr reports it (its mode, scale and place)."""
        outputs = json.loads(self.run("wlr-randr", "--json").stdout)
        return next((o for o in outputs if o.get("name") == OUTPUT), {})

    def toplevel_matches(self, *criteria):
        """Whether a window the taskbar's protocol (wlr-foreign-toplevel)
        lists matches every one of `criteria` (wlrctl's, such as
        app_id:jumbrel or state:fullscreen)."""
        return self.run("wlrctl", "toplevel", "find", *criteria, check=False).returncode == 0


# The pointer's names a compositor may ask the theme for: the blank theme
# has each of them.
POINTER_NAMES = ("default", "left_ptr", "text", "xterm", "pointer", "hand2", "grab", "grabbing", "move", "fleur",
                 "wait", "watch", "progress", "crosshair", "not-allowed", "all-scroll", "col-resize", "row-resize",
                 "n-resize", "s-resize", "e-resize", "w-resize", "ne-resize", "nw-resize", "se-resize", "sw-resize",
                 "ew-resize", "ns-resize", "nesw-resize", "nwse-resize", "top_side", "bottom_side", "left_side",
                 "right_side", "top_left_corner", "top_right_corner", "bottom_left_corner", "bottom_right_corner")


class LabwcSession(WlrootsSession):
    """labwc with its own configuration folder: its default key bindings
    (Alt+F4 closes the window in front), no menus or panels, and a pointer
    theme whose every pointer is blank."""

    COMPOSITOR = "labwc"
    LOG_NAME = "labwc.log"

    def _start_compositor(self):
        home = self.workdir
        cursors = self._own_folder(os.path.join(home, "icons", "blank", "cursors"), 0o755)
        write_blank_cursor(os.path.join(cursors, "default"))
        for name in POINTER_NAMES[1:]:
            os.symlink("default", os.path.join(cursors, name))
        self._own_file(home, "icons/blank/index.theme", "[Icon Theme]\nName=blank\n")
        config = self._own_folder(os.path.join(home, "labwc-config"), 0o755)
        self.env.update(XCURSOR_PATH=os.path.join(home, "icons"), XCURSOR_THEME="blank")
        self.compositor = self.background(["labwc", "--config-dir", config], self.LOG_NAME)
        self.wait_for_socket()
        self.set_output()
        self.start_wallpaper()


class PhocSession(WlrootsSession):
    """phoc without Xwayland, its settings (GSettings) the defaults, kept in
    memory."""

    COMPOSITOR = "phoc"
    LOG_NAME = "phoc.log"

    def _start_compositor(self):
        config = self._own_file(self.workdir, "phoc.ini", "[core]\nxwayland=false\n")
        self.env.update(GSETTINGS_BACKEND="memory")
        self.compositor = self.background(["phoc", "--config", config], self.LOG_NAME)
        self.wait_for_socket()
        self.set_output()
        self.start_wallpaper()


class CageSession(WlrootsSession):
    """cage, whose one application is the picture of the desktop: the tests'
    X client showing its known desktop over the whole screen, started on
    cage's Xwayland once the output has its mode, so that the X screen is
    the output's size."""

    COMPOSITOR = "cage"
    LOG_NAME = "cage.log"

    def __init__(self, workdir, width, height, xclient):
        super().__init__(workdir, width, height)
        self.xclient = os.path.abspath(xclient)

    def _start_compositor(self):
        go = os.path.join(self.workdir, "output-set")
        client = self.reachable(self.xclient)
        # The application waits for the output's mode, then shows the picture.
        script = 'until [ -e "$0" ]; do sleep 0.05; done; exec "$@"'
        self.compositor = self.background(["cage", "--", "sh", "-c", script, go, client, "desktop-window"],
                                          self.LOG_NAME)
        self.wait_for_socket()
        self.set_output()
        self._own_file(self.workdir, os.path.basename(go), "")
        wait_for(lambda: "ready" in self.log().split(), "the desktop's picture did not show on cage", START_TIMEOUT)
        previous = [None]

        def steady():
            # Shown once two screenshots in a row show the same picture and it is not black.
            shot = self.screenshot_or_none()
            same = shot is not None and previous[0] is not None and shot.rows == previous[0].rows
            previous[0] = shot
            return same and any(shot.rgb(x, y) != (0, 0, 0) for x, y in ((0, 0), (shot.width - 1, shot.height - 1)))
        wait_for(steady, "the desktop's picture did not settle on cage", START_TIMEOUT)
