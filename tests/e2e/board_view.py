"""Reading the board off a screenshot: which piece of the desktop lies in
each cell, where the hole is, where the tile's text lies at a density, and
the walk the seed predicts."""

import time

GRID = 8
MULTIPLIER = 134775813
STEPS_PER_SECOND = 100   # a step every 10 ms
RATE_TOLERANCE = 0.15    # what a loaded machine's screenshots may make of it


def check_walk_rate(first, second, across=""):
    """The walk went on at about 100 steps a second from one reading to the
    next, each (steps, when it was seen); `across` says what lay between."""
    (n1, t1), (n2, t2) = first, second
    rate = (n2 - n1) / (t2 - t1)
    assert abs(rate - STEPS_PER_SECOND) <= STEPS_PER_SECOND * RATE_TOLERANCE, \
        f"{rate:.1f} steps a second" + (f" across {across}" if across else "")


def tile_size(width, height):
    return width // GRID, height // GRID


LINE_PLACES_96 = ((2, 2), (2, 17), (2, 32))   # the three text cells' top-left corners at 96 dpi


def mul_div(a, b, c):
    """a * b / c rounded to the nearest integer, halves away from zero (Windows MulDiv)."""
    q, r = divmod(abs(a * b), abs(c))
    q += 2 * r >= abs(c)
    return q if (a * b < 0) == (c < 0) else -q


def line_places(dpi):
    """The text cells' corners at `dpi`: the 96-dpi places scaled as MulDiv rounds."""
    return [(mul_div(x, dpi, 96), mul_div(y, dpi, 96)) for x, y in LINE_PLACES_96]


def read_consistent_board(take_shot, pieces, tile_w, tile_h, attempts=5):
    """A screenshot from `take_shot` read as a board, with the moment it was
    taken: (shot, reading, time). A screenshot can fall between the two puts
    of one step; such a reading is taken again."""
    for _ in range(attempts):
        started = time.monotonic()
        shot = take_shot()
        taken = (started + time.monotonic()) / 2
        reading = BoardReading(shot, pieces, tile_w, tile_h)
        if reading.consistent():
            return shot, reading, taken
    raise AssertionError(f"the board is not the desktop cut into cells: cells {reading.unmatched} match no "
                         f"piece of it, {reading.duplicates} pieces show twice")


def cell_block(image, col, row, tile_w, tile_h):
    return image.block(col * tile_w, row * tile_h, (col + 1) * tile_w, (row + 1) * tile_h)


def with_grid_lines(block, bpp, black=None):
    """A desktop piece as the board shows it: black along its top row and
    left column, `black` being the screen's value of it (0 unless told)."""
    black = black or bytes(bpp)
    top = black * (len(block[0]) // bpp)
    return b"".join([top] + [black + row[bpp:] for row in block[1:]])


def desktop_pieces(desktop, tile_w, tile_h, black=None):
    """Each cell of the desktop, with its grid lines, mapped to its (col, row)."""
    pieces = {}
    for row in range(GRID):
        for col in range(GRID):
            key = with_grid_lines(cell_block(desktop, col, row, tile_w, tile_h), desktop.bpp, black)
            assert key not in pieces, f"desktop cells {pieces.get(key)} and {(col, row)} look alike"
            pieces[key] = (col, row)
    return pieces


class BoardReading:
    def __init__(self, shot, pieces, tile_w, tile_h):
        self.cells = {}      # (col, row) -> desktop (col, row) shown there, None where nothing matches
        for row in range(GRID):
            for col in range(GRID):
                key = b"".join(cell_block(shot, col, row, tile_w, tile_h))
                self.cells[(col, row)] = pieces.get(key)
        self.unmatched = [pos for pos, piece in self.cells.items() if piece is None]
        shown = [piece for piece in self.cells.values() if piece is not None]
        self.duplicates = len(shown) - len(set(shown))

    def consistent(self):
        return len(self.unmatched) == 1 and self.duplicates == 0

    @property
    def hole(self):
        return self.unmatched[0]


def strip_faults(shot, desktop, tile_w, tile_h, edge=0, black=None):
    """Rows of the strips beyond the last cell that differ from the desktop
    with the grid lines drawn across it (in `black`, 0 unless told); the
    outermost `edge` columns and rows of the screen are left out."""
    faults = []
    bpp = desktop.bpp
    black = black or bytes(bpp)
    right, bottom = GRID * tile_w, GRID * tile_h
    end = (desktop.width - edge) * bpp
    for y in range(desktop.height - edge):
        expected = desktop.rows[y]
        if y in range(0, bottom, tile_h):
            expected = expected[:right * bpp] + black * (desktop.width - right)
        if y >= bottom:
            row = bytearray(expected)
            for i in range(GRID):
                row[i * tile_w * bpp:(i * tile_w + 1) * bpp] = black
            expected = bytes(row)
        got, expected = shot.rows[y][:end], expected[:end]
        if got[right * bpp:] != expected[right * bpp:] or (y >= bottom and got != expected):
            faults.append(y)
    return faults


def step(col, row, direction):
    """The hole's move: right from the last column wraps, left from the first goes to column 1."""
    def back(v):
        return v - 1 if v > 0 else 1
    if direction == 0:
        return (col + 1) % GRID, row
    if direction == 1:
        return back(col), row
    if direction == 2:
        return col, (row + 1) % GRID
    return col, back(row)


class Walk:
    """The walk of `seed`: the board as `cells` ((col, row) -> the desktop's
    (col, row) shown there, None at the hole) and `hole` after `steps` steps."""

    def __init__(self, seed=0):
        self.state = seed
        self.hole = (self._draw() >> 29, self._draw() >> 29)
        self.cells = {(c, r): (c, r) for c in range(GRID) for r in range(GRID)}
        self.cells[self.hole] = None
        self.steps = 0

    def _draw(self):
        self.state = (self.state * MULTIPLIER + 1) & 0xFFFFFFFF
        return self.state

    def advance(self):
        """One step on: the hole moves, the piece it moves to comes back."""
        new = step(*self.hole, self._draw() >> 30)
        self.cells[self.hole], self.cells[new] = self.cells[new], None
        self.hole = new
        self.steps += 1

    def follow(self, reading, most):
        """Moves on to the first board from here on that the reading shows and
        returns its step count, or None (and stays put) when none of the next
        `most` steps shows it. A step and its way back give the same board,
        so the count is the earliest that fits."""
        saved = (self.state, dict(self.cells), self.hole, self.steps)
        for _ in range(most + 1):
            if self.cells == reading.cells:
                return self.steps
            self.advance()
        self.state, self.cells, self.hole, self.steps = saved
        return None


def walk(seed):
    """Yields the board as (cells, hole) after 0, 1, 2, ... steps from `seed`."""
    board = Walk(seed)
    while True:
        yield board.cells, board.hole
        board.advance()


def steps_taken(reading, seed, limit):
    """How many steps of the seed's walk the reading shows, or None."""
    return Walk(seed).follow(reading, limit - 1)
