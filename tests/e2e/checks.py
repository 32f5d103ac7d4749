"""The checks the end-to-end cases of every desktop share, each a function of
a Context that raises AssertionError: the board is the captured desktop cut
into cells, with the red hole tile and its navy text; the tile's three lines
of text at the case's density; the board on seed 0's walk. The Context reads
the board off the session's screenshots, whatever the desktop."""

import signal

from board_view import (STEPS_PER_SECOND, desktop_pieces, line_places, read_consistent_board, steps_taken,
                        strip_faults, tile_size)
from session import EXIT_TIMEOUT

BLACK, NAVY, RED = (0, 0, 0), (0, 0, 128), (255, 0, 0)


class Context:
    """What the checks of one case judge by: the session, the case (its
    `seen` size, the screen in physical pixels, and its `dpi` where the
    tile's text is judged), the desktop as it was before the program
    started, and its pieces."""

    def __init__(self, session, case, args=None):
        self.session, self.case, self.args = session, case, args
        self.tile_w, self.tile_h = tile_size(*case.seen)
        self.desktop = None
        self.pieces = None
        self.window = None     # the program's window, where the desktop names it
        self.geometry = None
        self.edge = 0          # outermost columns and rows of the screen the strips' check leaves out
        self.black = None      # the screen's value of black, where it is not 0

    def take_desktop(self, shot=None):
        """The desktop the board must be made of: `shot`, or a screenshot now."""
        self.desktop = shot if shot is not None else self.session.screenshot("desktop")
        self.pieces = desktop_pieces(self.desktop, self.tile_w, self.tile_h)
        return self.desktop

    def observe(self, name=None, attempts=5):
        """A screenshot read as a board, with the moment it was taken."""
        return read_consistent_board(lambda: self.session.screenshot(name), self.pieces, self.tile_w, self.tile_h,
                                     attempts)

    def steps_of(self, reading, taken):
        """How far along seed 0's walk a reading taken at `taken` is."""
        elapsed = taken - self.session.program_started
        n = steps_taken(reading, 0, int(elapsed * STEPS_PER_SECOND * 2) + 200)
        assert n is not None, "the board is not the walk of seed 0 (first hole (0, 0))"
        return n

    def steps(self, name):
        """How far along the seed's walk the board is, and when it was seen."""
        _, reading, taken = self.observe(name)
        return self.steps_of(reading, taken), taken


# -- the end ------------------------------------------------------------------

def close(ctx, how, asks, kills=None):
    """Ends the program `how`, its exit code: a signal by its name (SIGTERM),
    one of the desktop's `asks` (a function of the context that asks the
    program to close), or one of its `kills` (a function of the session that
    kills the display server under it, which it must notice at once)."""
    s = ctx.session
    if how.startswith("SIG"):
        s.program.send_signal(getattr(signal, how))
    elif how in (kills or {}):
        return s.wait_exit_after(lambda: kills[how](s), EXIT_TIMEOUT)
    else:
        asks[how](ctx)
    return s.wait_exit(EXIT_TIMEOUT)


# -- the board ----------------------------------------------------------------

def board_is_desktop(ctx):
    """Every cell but the hole is a piece of the captured desktop with its grid
    lines, pixel for pixel at the output's scale; the strips beyond the last
    cell keep the desktop; the hole is the hole tile."""
    shot, reading, _ = ctx.observe("board")
    assert (shot.width, shot.height) == tuple(ctx.case.seen), f"screenshot {shot.width}x{shot.height}"
    faults = strip_faults(shot, ctx.desktop, ctx.tile_w, ctx.tile_h, ctx.edge, ctx.black)
    assert not faults, f"rows {faults[:10]} of the strips differ from the desktop"
    looks_like_hole_tile(shot, reading.hole, ctx.tile_w, ctx.tile_h)


def looks_like_hole_tile(shot, hole, tile_w, tile_h):
    """The cell `hole` holds the hole tile: a black frame, red, navy text at its top left."""
    left, top = hole[0] * tile_w, hole[1] * tile_h
    right, bottom = left + tile_w - 1, top + tile_h - 1
    for x, y in ((left, top), (right, top), (left, bottom), (right, bottom)):
        assert shot.rgb(x, y) == BLACK, f"the hole tile's frame at {(x, y)} is {shot.rgb(x, y)}"
    assert shot.rgb(left + tile_w // 2, bottom - 2) == RED, "the hole tile is not red"
    navy = sum(1 for y in range(top, top + 45) for x in range(left, left + 60)
               if shot.rgb(x, y)[2] >= 120 and shot.rgb(x, y)[0] == 0)
    assert navy > 20, "the hole tile carries no navy text"


def seed_walk(ctx):
    """With the clock at 00:00:00.000 the first hole is (0, 0): the desktop's
    cell (0, 0) never shows again, and the board is exactly the seed's walk
    some steps on."""
    _, reading, taken = ctx.observe("walk")
    assert (0, 0) not in [p for p in reading.cells.values() if p], "the desktop's cell (0, 0) is still shown"
    assert ctx.steps_of(reading, taken) > 0, "the walk has not started"


# -- the tile's text ----------------------------------------------------------

def ink_runs(row):
    """The lengths of the runs of True in a row."""
    runs, length = [], 0
    for ink in row + [False]:
        if ink:
            length += 1
        elif length:
            runs.append(length)
            length = 0
    return runs


def tile_text(ctx):
    """The hole tile as the user sees it at the case's dpi: red with navy ink
    only, the ink in the three text cells (at rows 2, 17 and 32, two pixels in,
    at 96 dpi, and those places scaled by dpi / 96 at others), each line
    starting at the same column and depth into its cell; each line's ink about
    as tall and as wide as 8 points at that dpi; the first line bold (no stroke
    thinner than two pixels), the others not. The cells grow with the font
    (13 rows at 96 dpi, 16 at 120) and the places with them, so no line's
    background covers the line above."""
    shot, reading, _ = ctx.observe("tile_text")
    left, top = reading.hole[0] * ctx.tile_w, reading.hole[1] * ctx.tile_h
    char_height = (8 * ctx.case.dpi + 36) // 72            # -Font.Height: 11 at 96 dpi, 13 at 120
    cell_height = (char_height * 13 + 10) // 11           # the cell: 13 at 96 dpi, 16 at 120
    places = line_places(ctx.case.dpi)
    tops = [y for _, y in places]
    text_left = places[0][0]
    bands = [(y, min(y + cell_height, nxt)) for y, nxt in zip(tops, tops[1:] + [10 ** 6])]
    ink = {}
    for y in range(top + 1, top + ctx.tile_h - 1):
        for x in range(left + 1, left + ctx.tile_w - 1):
            colour = shot.rgb(x, y)
            assert colour in (NAVY, RED), f"the hole tile shows {colour} at {(x - left, y - top)} in it"
            if colour == NAVY:
                ink[(x - left, y - top)] = True
    stray = [p for p in ink if p[0] < text_left or not any(a <= p[1] < b for a, b in bands)]
    assert not stray, f"navy outside the text cells {bands} at {sorted(stray)[:5]} (tile coordinates)"
    lines = []
    for (a, b), text in zip(bands, ("Ubrik", "Kelmoa", "Frandelwise")):
        points = [p for p in ink if a <= p[1] < b]
        assert points, f"no navy ink in the text cell of {text!r} (rows {a} to {b - 1})"
        xs, ys = [p[0] for p in points], [p[1] for p in points]
        height, width = max(ys) - min(ys) + 1, max(xs) - min(xs) + 1
        # An 8-point face at this dpi: letters from ascender to baseline fill
        # 60 to 100 % of the character height, and these words are 4.5 to 7
        # character heights wide (11 letters) or about half that (5 and 6).
        assert 0.6 * char_height <= height <= char_height, \
            f"{text!r} is {height} px tall, not 8 points at {ctx.case.dpi} dpi (character height {char_height})"
        wide = (4.5, 7.0) if len(text) > 6 else (2.0, 4.0)
        assert wide[0] * char_height <= width <= wide[1] * char_height, \
            f"{text!r} is {width} px wide, not 8 points at {ctx.case.dpi} dpi (character height {char_height})"
        runs = [r for y in range(a, b) for r in ink_runs([(x, y) in ink for x in range(ctx.tile_w)])]
        lines.append((text, min(runs), (min(xs), min(ys) - a)))
    # Each word has a capital or ascender on the left and one reaching the top.
    starts = [start for _, _, start in lines]
    assert len(set(starts)) == 1, f"the lines' ink starts at {starts} (column, row into its cell): not in " \
                                  f"cells at one column and depth"
    (first, first_thinnest, _), *rest = lines
    assert first_thinnest >= 2, f"{first!r} is not bold: it has strokes {first_thinnest} px wide"
    thin = [text for text, thinnest, _ in rest if thinnest < 2]
    assert len(thin) == len(rest), f"only {thin} of {[t for t, _, _ in rest]} have strokes 1 px wide: bold"


# -- sway's window tree -------------------------------------------------------

def window_is_fullscreen_app(ctx):
    """On sway: the taskbar's name for it, app_id jumbrel and title Jumbrel;
    fullscreen over the whole output, without decorations."""
    window = ctx.session.program_window()
    assert window is not None, "sway lists no window of the program"
    assert window["app_id"] == "jumbrel", f"app_id {window['app_id']!r}"
    assert window["name"] == "Jumbrel", f"title {window['name']!r}"
    assert window["fullscreen_mode"] == 1, "the window is not fullscreen"
    width, height = ctx.case.logical
    logical = {"x": 0, "y": 0, "width": width, "height": height}
    assert window["rect"] == logical, f"window at {window['rect']}, output {logical}"
    assert window.get("shell") == "xdg_shell", f"shell {window.get('shell')}"
