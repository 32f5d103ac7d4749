#!/usr/bin/env python3
"""End-to-end cases of jumbrel under the X11 window managers and panels
people run, each on its own Xvfb: the board must cover the whole screen,
panels included, as the fullscreen window the program asks for; on a
screen of two monitors, the primary one alone, while the other keeps the
desktop. Judged from the root window's screenshot (what the compositor
shows, where there is one) and the window's properties.
  run_wm_case.py --jumbrel PATH --xclient PATH --out DIR [--faketime LIB] CASE | --list"""

import os
import re
import shutil
import sys
import time
from dataclasses import dataclass, field, replace

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from board_view import (STEPS_PER_SECOND, BoardReading, desktop_pieces, read_consistent_board,  # noqa: E402
                        steps_taken, strip_faults, tile_size)
from case_main import run  # noqa: E402
from images import XwdImage, cropped  # noqa: E402
from session import EXIT_TIMEOUT, XORG, frozen_clock, wait_for  # noqa: E402
from xsession import XSession, window_geometry  # noqa: E402

PANEL_TIMEOUT = 20.0
MAP_EFFECT_TIMEOUT = 5.0
# The walk of seed 0 has moved a piece from below under every cell of row 0
# within 6 s; the screen is read at least a few times on the way.
BAND_TIMEOUT = 20.0
MIN_READINGS = 4


@dataclass
class Desktop:
    """One window manager's session: what it runs, the files it reads, and
    the screen rows its panel takes (None for one without a panel)."""
    name: str
    commands: list                   # each an argv, started in this order
    size: tuple = (1366, 768)
    files: dict = field(default_factory=dict)   # path under HOME -> text
    desktop_window: bool = False     # it paints over the root window
    panel: bool = False              # it shows a panel (at the top, where the walk soon moves pieces)
    session_bus: bool = False
    settings: list = field(default_factory=list)  # argvs run to their end first: settings written through the bus
    # An ordinary window activated while the board is fullscreen comes above
    # it. i3 shows no other window of the workspace over a fullscreen one.
    others_above: bool = True
    # It keeps a window fullscreen on the monitors _NET_WM_FULLSCREEN_MONITORS
    # names, and says so in that property of the window.
    fullscreen_monitors: bool = False
    # Two monitors side by side, the primary one on this side ("left" or
    # "right"); "" for one monitor over the whole screen.
    primary_side: str = ""
    # The two monitors are two RandR outputs of Xorg's dummy driver, not
    # monitors set over Xvfb's one output: kwin_x11 and mutter build their
    # monitors from outputs alone.
    outputs: bool = False
    # mutter lays the outputs out anew at its start, each in its preferred
    # mode, but for the layout its monitors.xml keeps: the two monitors' are
    # written there.
    monitors_xml: bool = False

    def monitors(self):
        """The primary monitor and the other one, each (left, top, width,
        height); the other None on a screen of one monitor."""
        if not self.primary_side:
            return (0, 0, *self.size), None
        if self.primary_side == "left":
            return (0, 0, *PRIMARY), (PRIMARY[0], 0, *OTHER)
        return (OTHER[0], 0, *PRIMARY), (0, 0, *OTHER)


I3_CONFIG = """\
# i3 config file (v4)
font pango:DejaVu Sans 8
bar {
    position top
    workspace_buttons yes
}
"""

ICEWM_PREFERENCES = """\
TaskBarAtTop=1
TaskBarShowClock=0
TaskBarShowAPMStatus=0
TaskBarShowCPUStatus=0
TaskBarShowNetStatus=0
TaskBarShowMEMStatus=0
TaskBarShowMailboxStatus=0
TaskBarShowWorkspaces=1
ShowHelp=0
"""

FLUXBOX_INIT = """\
session.screen0.toolbar.visible: true
session.screen0.toolbar.placement: TopCenter
session.screen0.toolbar.widthPercent: 100
session.screen0.toolbar.tools: prevworkspace, workspacename, nextworkspace, iconbar
session.screen0.rootCommand:
session.styleFile: /usr/share/fluxbox/styles/Emerge
"""

XFCE_PANEL = """\
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="false"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="tasklist"/>
    <property name="plugin-2" type="string" value="pager"/>
  </property>
</channel>
"""

XFWM = """\
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfwm4" version="1.0">
  <property name="general" type="empty">
    <property name="use_compositing" type="bool" value="true"/>
  </property>
</channel>
"""

XFCONF = ".config/xfce4/xfconf/xfce-perchannel-xml/"

XFWM_NO_COMPOSITOR = XFWM.replace('name="use_compositing" type="bool" value="true"',
                                  'name="use_compositing" type="bool" value="false"')

# bspwm runs its bspwmrc at start: one desktop, or it manages no window.
BSPWMRC = """\
#!/bin/sh
bspc monitor -d I
"""

# The bar restacked below a fullscreen window, as polybar's own example
# configuration offers for bspwm.
POLYBAR = """\
[bar/top]
width = 100%
height = 24
background = #303030
foreground = #f0f0f0
font-0 = DejaVu Sans:size=10;2
modules-left = desktops
wm-restack = bspwm

[module/desktops]
type = internal/bspwm
"""

# mate-panel's first start lays out its default panels, a clock among
# them, which would change the desktop under the tests once a minute: one
# panel at the top with the menu bar alone instead.
MATE_PANEL = [
    ["gsettings", "set", "org.mate.panel", "toplevel-id-list", "['top']"],
    ["gsettings", "set", "org.mate.panel.toplevel:/org/mate/panel/toplevels/top/", "orientation", "top"],
    ["gsettings", "set", "org.mate.panel", "object-id-list", "['menu-bar']"],
    ["gsettings", "set", "org.mate.panel.object:/org/mate/panel/objects/menu-bar/", "object-type", "menu-bar"],
    ["gsettings", "set", "org.mate.panel.object:/org/mate/panel/objects/menu-bar/", "toplevel-id", "top"],
]

LXQT_PANEL = """\
[General]
panels=panel1

[panel1]
position=Top
plugins=taskbar

[taskbar]
type=taskbar
"""

# The two monitors of the two-monitor cases, of sizes of their own, so that
# a window over the wrong one is seen at once, and of a width and height no
# grid of 8 divides, so that the strips beyond the last cell show.
PRIMARY, OTHER = (1100, 780), (1280, 780)

DESKTOPS = [
    Desktop("xfwm4_xfce4_panel", [["xfwm4", "--compositor=on"], ["xfce4-panel"]], size=(1366, 768),
            files={XFCONF + "xfce4-panel.xml": XFCE_PANEL, XFCONF + "xfwm4.xml": XFWM},
            desktop_window=True, panel=True, session_bus=True),
    Desktop("i3_i3bar", [["i3", "-c", "i3.config"]], size=(1920, 1080), files={"i3.config": I3_CONFIG},
            panel=True, others_above=False),
    Desktop("icewm_taskbar", [["icewm"]], size=(1366, 768), files={".icewm/preferences": ICEWM_PREFERENCES},
            panel=True),
    Desktop("fluxbox_toolbar", [["fluxbox"]], size=(1920, 1080), files={".fluxbox/init": FLUXBOX_INIT},
            desktop_window=True, panel=True),
    Desktop("kwin_x11", [["kwin_x11"]], size=(1366, 768), desktop_window=True, session_bus=True),
    Desktop("metacity", [["metacity"]], size=(1920, 1080), desktop_window=True, session_bus=True),
    Desktop("mutter_x11", [["mutter", "--x11"]], size=(1366, 768), desktop_window=True, session_bus=True),
    Desktop("herbstluftwm", [["herbstluftwm", "--locked"]], size=(1366, 768), desktop_window=True),
    Desktop("openbox_picom", [["openbox", "--sm-disable"], ["picom", "--backend", "xrender"]], size=(1920, 1080),
            desktop_window=True),
    Desktop("marco_mate_panel", [["marco"], ["mate-panel"]], size=(1366, 768), desktop_window=True, panel=True,
            session_bus=True, settings=MATE_PANEL),
    Desktop("muffin", [["muffin", "--x11"]], size=(1366, 768), desktop_window=True, session_bus=True),
    Desktop("bspwm_polybar", [["bspwm"], ["polybar", "-c", "polybar.ini", "top"]], size=(1920, 1080),
            files={".config/bspwm/bspwmrc": BSPWMRC, "polybar.ini": POLYBAR}, panel=True),
    Desktop("openbox_lxqt_panel", [["openbox", "--sm-disable"], ["lxqt-panel"]], size=(1366, 768),
            files={".config/lxqt/panel.conf": LXQT_PANEL}, desktop_window=True, panel=True, session_bus=True),
    Desktop("xfwm4_no_compositor_xfce4_panel", [["xfwm4", "--compositor=off"], ["xfce4-panel"]], size=(1366, 768),
            files={XFCONF + "xfce4-panel.xml": XFCE_PANEL, XFCONF + "xfwm4.xml": XFWM_NO_COMPOSITOR},
            desktop_window=True, panel=True, session_bus=True),
]

# One monitor of mutter's monitors.xml: a dummy output, which has no EDID.
MUTTER_MONITOR = """\
    <logicalmonitor>
      <x>{x}</x>
      <y>{y}</y>
      <scale>1</scale>
      <primary>{primary}</primary>
      <monitor>
        <monitorspec>
          <connector>DUMMY{output}</connector>
          <vendor>unknown</vendor>
          <product>unknown</product>
          <serial>unknown</serial>
        </monitorspec>
        <mode>
          <width>{width}</width>
          <height>{height}</height>
          <rate>{rate}</rate>
        </mode>
      </monitor>
    </logicalmonitor>
"""

# The window managers of the two-monitor cases, each with the primary
# monitor left and right of the other; "none" is the screen without one.
# Those that read RandR's monitors are judged on Xvfb's monitors as well as
# on two outputs of Xorg's dummy driver; kwin_x11 and mutter read outputs
# alone, and on Xvfb would see one monitor over the whole screen.
TWO_MONITOR_DESKTOPS = [
    Desktop("none", []),
    Desktop("openbox", [["openbox", "--sm-disable"]]),
    Desktop("xfwm4", [["xfwm4", "--compositor=on"]], files={XFCONF + "xfwm4.xml": XFWM}, desktop_window=True,
            session_bus=True, fullscreen_monitors=True),
]
TWO_OUTPUT_DESKTOPS = TWO_MONITOR_DESKTOPS + [
    Desktop("kwin_x11", [["kwin_x11"]], desktop_window=True, session_bus=True, fullscreen_monitors=True),
    Desktop("mutter_x11", [["mutter", "--x11"]], desktop_window=True, session_bus=True,
            fullscreen_monitors=True, monitors_xml=True),
]
DESKTOPS += [replace(d, name=f"two_{kind}_primary_{side}_{d.name}", size=(PRIMARY[0] + OTHER[0], PRIMARY[1]),
                     primary_side=side, outputs=kind == "outputs")
             for kind, desktops in (("monitors", TWO_MONITOR_DESKTOPS), ("outputs", TWO_OUTPUT_DESKTOPS))
             for d in desktops for side in ("left", "right")]


class WmSession(XSession):
    """An XSession with one of DESKTOPS in it: its files in HOME, its
    session bus when it wants one, its programs started in groups of their
    own and ended with all they started."""

    def __init__(self, workdir, desktop):
        super().__init__(workdir, *desktop.size, outputs=desktop.outputs)
        self.desktop = desktop

    def start_desktop(self):
        for path, text in self.desktop.files.items():
            # A script (bspwm's bspwmrc) is run, not read.
            self._own_file(self.workdir, path, text, executable=text.startswith("#!"))
        self.runtime = self._own_folder(os.path.join(self.workdir, "runtime"))
        if self.desktop.session_bus:
            # dconf, which the bus starts, tells its clients of what it wrote
            # through a file in the runtime folder: theirs.
            self.start_session_bus({"XDG_RUNTIME_DIR": self.runtime})
        for argv in self.desktop.settings:
            self.run(*argv)
        if self.desktop.desktop_window:
            shown = self.background([self.xclient, "desktop-window"], "desktop-window.log")
            wait_for(lambda: "ready" in self.read_log("desktop-window.log") or shown.poll() is not None,
                     "the desktop window did not show")
            assert shown.poll() is None, f"the desktop window failed: {self.read_log('desktop-window.log')}"
        for i, argv in enumerate(self.desktop.commands):
            self.background(argv, f"{os.path.basename(argv[0])}.log", {"XDG_RUNTIME_DIR": self.runtime})
            if i == 0:
                self.wait_for_window_manager(argv[0])

    def set_monitors(self):
        """The screen made the desktop's two RandR monitors before anything
        is drawn or reads them: two outputs of the dummy driver, the left one first, each
        in a mode of its monitor's size, or two monitors set over Xvfb's one
        output, the primary one named with a leading "*"."""
        primary, other = self.desktop.monitors()
        if other is None:
            return
        if self.desktop.outputs:
            layout = ["--fb", f"{self.width}x{self.height}"]
            kept = []
            for i, (left, top, width, height) in enumerate(sorted((primary, other))):
                mode = f"{width}x{height}"
                # A mode of no use but its size, at about 60 Hz: a clock of
                # whole MHz, and the sync pulses just past the picture.
                clock = width * height * 60 // 1000000 + 1
                self.run("xrandr", "--newmode", mode, str(clock), str(width), str(width + 1), str(width + 2),
                         str(width + 3), str(height), str(height + 1), str(height + 2), str(height + 3))
                self.run("xrandr", "--addmode", f"DUMMY{i}", mode)
                layout += ["--output", f"DUMMY{i}", "--mode", mode, "--pos", f"{left}x{top}"]
                is_primary = (left, top, width, height) == primary
                layout += ["--primary"] if is_primary else []
                kept.append(MUTTER_MONITOR.format(x=left, y=top, primary="yes" if is_primary else "no", output=i,
                                                  width=width, height=height,
                                                  rate=f"{clock * 1e6 / ((width + 3) * (height + 3)):.6f}"))
            self.run("xrandr", *layout)
            if self.desktop.monitors_xml:
                self._own_file(self.workdir, ".config/monitors.xml",
                               '<monitors version="2">\n  <configuration>\n' + "".join(kept) +
                               "  </configuration>\n</monitors>\n")
        else:
            for name, (left, top, width, height), outputs in (("*primary", primary, "screen"),
                                                               ("other", other, "none")):
                # Sizes in millimetres at 96 dpi.
                self.run("xrandr", "--setmonitor", name,
                         f"{width}/{width * 254 // 960}x{height}/{height * 254 // 960}+{left}+{top}", outputs)
        listed = self.run("xrandr", "--listmonitors").stdout
        assert "Monitors: 2" in listed, f"the screen is not split into two monitors: {listed}"

    def wait_for_window_manager(self, name):
        def announced():
            return "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).stdout
        wait_for(announced, f"{name} did not start: {self.read_log(os.path.basename(name) + '.log')}", 20)
        self.run(self.xclient, "wm-ready")

    def screenshot(self, name=None):
        # xwd fails now and then while windows of other visuals come and go.
        for _ in range(2):
            try:
                return super().screenshot(name)
            except AssertionError:
                time.sleep(0.1)
        return super().screenshot(name)

    def window_contents(self, window):
        """The window's own picture: what the program drew, whatever the
        compositor shows of it; without the border a window manager that
        draws no frames (bspwm) gives the window itself."""
        return XwdImage(self.capture("-nobdrs", "-id", str(window)))

    def read_log(self, name):
        try:
            with open(os.path.join(self.workdir, name), errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def settled_screen(self, name):
        """The screen once nothing on it changes for a second: the panel drawn
        and the compositor done."""
        deadline = time.monotonic() + PANEL_TIMEOUT
        last = self.screenshot()
        still_since = time.monotonic()
        while time.monotonic() < deadline:
            time.sleep(0.2)
            shot = self.screenshot()
            if shot.rows != last.rows:
                last, still_since = shot, time.monotonic()
            elif time.monotonic() - still_since >= 1.0:
                return self.screenshot(name)
        raise AssertionError("the desktop never stopped changing")


def changed_rows(before, after):
    return [y for y in range(before.height) if before.rows[y] != after.rows[y]]


def wait_for_fullscreen(session, window):
    """The window manager has taken the window in (WM_STATE) and keeps it
    fullscreen; without a window manager, the window says it is fullscreen."""
    managed = bool(session.desktop.commands)

    def state():
        return session.run("xprop", "-id", str(window), "WM_STATE", "_NET_WM_STATE").stdout
    wait_for(lambda: ("window state: Normal" in state() or not managed) and "_NET_WM_STATE_FULLSCREEN" in state(),
             f"the window is not managed as fullscreen: {state()}")


def keeps_on_primary(session, window):
    """The window manager took the program's _NET_WM_FULLSCREEN_MONITORS:
    the window is kept on the primary monitor alone, Xinerama's first."""
    def monitors():
        return session.run("xprop", "-id", str(window), "_NET_WM_FULLSCREEN_MONITORS").stdout
    wait_for(lambda: "= 0, 0, 0, 0" in monitors(), f"the window is not kept on the primary monitor: {monitors()}")


def run_case(desktop, args):
    assert args.faketime and os.path.exists(args.faketime), "libfaketime is not installed"
    workdir = os.path.join(args.out, desktop.name)
    shutil.rmtree(workdir, ignore_errors=True)
    primary, other = desktop.monitors()
    left, top, width, height = primary

    def seen(shot):
        """The primary monitor's part of a screenshot: the board's place."""
        return cropped(shot, width, height, left, top) if other else shot

    tile_w, tile_h = tile_size(width, height)
    with WmSession(workdir, desktop) as session:
        session.set_monitors()
        session.paint_desktop(args.xclient)
        plain = session.screenshot("plain")
        session.start_desktop()
        whole = session.settled_screen("desktop")
        shown = seen(whole)
        panel = changed_rows(seen(plain), shown)
        if desktop.panel:
            assert panel, "the panel did not show"
        pieces = desktop_pieces(shown, tile_w, tile_h)
        # With the clock at 00:00:00.000 the seed is 0.
        session.start_program([args.jumbrel], frozen_clock(args.faketime))
        window, _ = session.main_window()
        wait_for_fullscreen(session, window)
        if desktop.fullscreen_monitors:
            keeps_on_primary(session, window)
        _, geometry = session.main_window()
        assert geometry == primary, f"the window is at {geometry}, the primary monitor at {primary}"

        changed_elsewhere = []

        def screen():
            """The primary monitor's part of a screenshot; where the other
            monitor does not keep the desktop, that is noted."""
            shot = session.screenshot("board")
            if other and cropped(shot, *other[2:], *other[:2]).rows != cropped(whole, *other[2:], *other[:2]).rows:
                changed_elsewhere.append(shot)
            return seen(shot)
        # A compositor may show the window's mapping with an effect of its own first.
        wait_for(lambda: board_on_screen(screen, pieces), "the board never showed whole", MAP_EFFECT_TIMEOUT)
        judge_board(session, screen, shown, pieces, panel)
        assert not changed_elsewhere, \
            f"{len(changed_elsewhere)} screenshots showed the other monitor at {other} changed from the desktop"
        if desktop.others_above and not other:
            another_window_comes_above(session)
        if desktop.commands:
            # The message a taskbar's Close sends; i3 lists a window in
            # _NET_CLIENT_LIST, where `wmctrl -c NAME` looks, only once another changes.
            session.run("wmctrl", "-i", "-c", hex(window))
        else:
            # With no window manager to ask, as another program closes it.
            session.run(session.xclient, "delete", str(window))
        code = session.wait_exit(EXIT_TIMEOUT)
        stderr = session.program_stderr()
        assert code == 0, f"exit code {code}, wanted 0; stderr: {stderr}"
        assert stderr == "", f"unexpected output on stderr: {stderr}"


def another_window_comes_above(session):
    """An ordinary window activated over the board shows: nothing keeps the
    board's window on top."""
    other = session.background(["xmessage", "-geometry", "+200+150", "another window over the board"],
                               "xmessage.log")
    found = []

    def viewable():
        for w in session.run("xdotool", "search", "--classname", "^xmessage$", check=False).stdout.split():
            if "IsViewable" in session.run("xwininfo", "-id", w, check=False).stdout:
                found.append(int(w))
                return True
        return False
    wait_for(lambda: viewable() or other.poll() is not None, "the other window did not show")
    session.run("xdotool", "windowactivate", "--sync", str(found[0]), check=False)
    info = session.run("xwininfo", "-id", str(found[0])).stdout
    geometry = window_geometry(info)
    # xwininfo places a window by its border's outer corner, and its own
    # picture starts inside the border (bspwm draws one on the window itself).
    border = int(re.search(r"Border width:\s+(\d+)", info).group(1))
    left, top, width, height = geometry[0] + border, geometry[1] + border, *geometry[2:]
    own = session.window_contents(found[0])

    def shows_it():
        shot = session.screenshot("another_window")
        span = slice(left * shot.bpp, (left + width) * shot.bpp)
        return all(shot.rows[top + y][span] == own.rows[y] for y in range(0, height, 7))
    wait_for(shows_it, f"the other window at {geometry} is not shown over the board")
    other.terminate()


def board_on_screen(screen, pieces):
    shot = screen()
    return BoardReading(shot, pieces, *tile_size(shot.width, shot.height)).consistent()


def judge_board(session, screen, shown, pieces, panel):
    """Every reading of the screen is the seed's walk, cell for cell and
    line for line, with the strips beyond the last cell as captured, until
    every cell the panel covers has shown a piece from below the panel: a
    panel over the board would show there."""
    width, height = shown.width, shown.height
    tile_w, tile_h = tile_size(width, height)
    panel_rows = {y // tile_h for y in panel if y < tile_h * 8}
    under_panel = {(c, r) for c in range(8) for r in panel_rows}
    moved_in = set()
    deadline = time.monotonic() + BAND_TIMEOUT
    readings = 0
    while True:
        shot, reading, taken = read_consistent_board(screen, pieces, tile_w, tile_h)
        faults = strip_faults(shot, shown, tile_w, tile_h)
        assert not faults, f"rows {faults[:10]} of the strips beyond the last cell differ from the desktop"
        limit = int((taken - session.program_started) * STEPS_PER_SECOND * 2) + 200
        assert steps_taken(reading, 0, limit) is not None, "the board is not the walk of seed 0"
        readings += 1
        moved_in |= {cell for cell, piece in reading.cells.items()
                     if cell in under_panel and piece is not None and piece[1] not in panel_rows}
        if moved_in == under_panel and readings >= MIN_READINGS:
            return
        assert time.monotonic() < deadline, \
            f"cells {sorted(under_panel - moved_in)} under the panel never showed a piece from below it"


def tools(name):
    desktop = DESKTOPS_BY_NAME[name]
    return ("Xvfb", "xwd", "xwininfo", "xprop", "xdotool", "wmctrl", "xmessage") + \
        tuple(argv[0] for argv in desktop.commands) + (("dbus-daemon",) if desktop.session_bus else ()) + \
        (("xrandr",) if desktop.primary_side else ()) + ((XORG,) if desktop.outputs else ()) + \
        tuple(argv[0] for argv in desktop.settings)


DESKTOPS_BY_NAME = {d.name: d for d in DESKTOPS}

if __name__ == "__main__":
    run({name: (lambda args, d=d: run_case(d, args)) for name, d in DESKTOPS_BY_NAME.items()},
        options=("--xclient",), tools=tools)
