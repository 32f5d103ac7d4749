"""Screens of every kind: tiny ones where the cells are one pixel or none,
odd and huge sizes, 16, 24 and 30 bit depths compared as raw pixel values,
three dpi settings, and a server without shared memory."""

import signal
import time

from board_view import BoardReading, strip_faults
from session import EXIT_TIMEOUT

from .report import Check, Row
from .xrun import Program, Running, XSession, clean_exit, covers_screen, exit_figure


def tiny(ctx, width, height):
    """Cells of one pixel or of none: only grid lines, no crash."""
    name = f"screens: {width}x{height}"
    with XSession(ctx.workdir(f"screen-{width}x{height}"), width, height) as session:
        session.paint_desktop(ctx.xclient)
        desktop = session.screenshot("desktop")
        program = Program(session, [ctx.jumbrel])
        program.wait_window()
        time.sleep(1.0)
        shot = session.screenshot("board")
        covers_screen(program, session)
        tile_w, tile_h = width // 8, height // 8
        wrong = []
        for y in range(height):
            for x in range(width):
                on_line = (tile_w == 0 and x == 0) or (tile_w > 0 and x % tile_w == 0 and x < 8 * tile_w) or \
                          (tile_h == 0 and y == 0) or (tile_h > 0 and y % tile_h == 0 and y < 8 * tile_h)
                want = (0, 0, 0) if on_line else desktop.rgb(x, y)
                if shot.rgb(x, y) != want:
                    wrong.append((x, y))
        program.signal(signal.SIGTERM)
        code = program.wait(EXIT_TIMEOUT)
        stderr = program.stderr()
    yield Row(name, not wrong and clean_exit(code, stderr),
              f"TileWidth {tile_w}: {width * height - len(wrong)} of {width * height} pixels are grid line or "
              f"desktop as they should" + (f" (wrong at {wrong[:5]})" if wrong else "") +
              f"; {exit_figure(code, stderr)}")


def beyond_eight_bits(image):
    """How many pixels of a screenshot hold a channel of more than 8 bits that
    an 8-bit view could not hold: one whose low bits do not repeat its top
    bits, as 8-bit values widened to 10 bits do. 0 where no channel is wider."""
    wide = []
    for mask in image.masks:
        shift = (mask & -mask).bit_length() - 1
        bits = (mask >> shift).bit_length()
        if bits > 8:
            extra = bits - 8
            wide.append((shift, (1 << extra) - 1, shift + bits - extra))
    if not wide:
        return 0
    count = 0
    for y in range(image.height):
        for x in range(image.width):
            v = image.raw(x, y)
            if any((v >> low) & m != (v >> top) & m for low, m, top in wide):
                count += 1
    return count


BOARD_SIZE = (1030, 775)   # strips of 6 columns and 7 rows beyond the last cell


def board_case(ctx, name, size=BOARD_SIZE, depth=24, server_args=()):
    """The board is the desktop cut into cells and the strips keep the
    desktop, compared as the server's raw pixel values with those the test
    put on the desktop, so a colour bit lost on the way shows; and it walks
    the seed's walk."""
    with Running(ctx, name.replace("screens: ", "screen-").replace(" ", "-"), size=size, depth=depth,
                 server_args=server_args) as run:
        covers_screen(run.program, run.session)
        desk = run.desk
        try:
            n1, _ = run.steps()
            _, _, shot = desk.read("board")
            cells = "every cell a piece of the desktop"
        except AssertionError:
            n1, shot = None, desk.shot("board")
            reading = BoardReading(shot, desk.pieces, desk.tile_w, desk.tile_h)
            cells = f"{len(reading.unmatched)} of 64 cells match no piece of the desktop"
        faults = strip_faults(shot, desk.desktop, desk.tile_w, desk.tile_h)
        n2 = None
        if n1 is not None:
            time.sleep(0.5)
            n2, _ = run.steps()
        code, stderr = run.close()
    fine_bits = beyond_eight_bits(desk.desktop) if depth > 24 else None
    walked = n1 is not None and n2 > n1
    # The desktop must hold values an 8-bit view would change, or the check would be blind to lost bits.
    fixture_ok = fine_bits is None or fine_bits > 0
    held = walked and not faults and fixture_ok and clean_exit(code, stderr)
    strips = "strips kept" if not faults else f"strips changed on {len(faults)} rows (first {faults[:5]})"
    yield Row(name, held,
              f"raw pixels: {cells}, {strips}" +
              (f"; the desktop holds {fine_bits} pixels beyond 8 bits a channel" if fine_bits is not None else "") +
              (f"; seed's walk steps {n1} -> {n2}" if n1 is not None else "") + f"; {exit_figure(code, stderr)}")


DPI_SIZE = (1920, 1080)


def text_extent(shot, cell, tile_w, tile_h):
    """Rows and columns of the hole tile that carry navy text."""
    left, top = cell[0] * tile_w, cell[1] * tile_h
    rows, cols = set(), set()
    for y in range(top + 1, top + tile_h - 1):
        for x in range(left + 1, left + tile_w - 1):
            r, _, b = shot.rgb(x, y)
            if b >= 64 and r < 192:
                rows.add(y)
                cols.add(x)
    if not rows:
        return 0, 0
    return max(rows) - min(rows) + 1, max(cols) - min(cols) + 1


def dpi_cases(ctx):
    extents = []
    for dpi in (96, 120, 144):
        with Running(ctx, f"dpi-{dpi}", size=DPI_SIZE, server_args=("-dpi", str(dpi)), frozen=False) as run:
            geometry = run.program.current_geometry()
            reading, _, shot = run.desk.read(f"dpi-{dpi}")
            height, width = text_extent(shot, reading.hole, run.desk.tile_w, run.desk.tile_h)
            code, stderr = run.close()
        # The lines start at fixed rows and overlap as they grow, so the width shows the size best.
        grew = not extents or (width > extents[-1][1] and height >= extents[-1][0])
        extents.append((height, width))
        held = grew and height > 0 and geometry == (0, 0) + DPI_SIZE and clean_exit(code, stderr)
        yield Row(f"screens: dpi {dpi}", held,
                  f"text {height} px tall, {width} px wide" + ("" if grew else " (not larger than at the dpi before)") +
                  f"; window {geometry[0]},{geometry[1]} {geometry[2]}x{geometry[3]}; {exit_figure(code, stderr)}")


BOARDS = [
    ("screens_1366x768", "screens: 1366x768", dict(size=(1366, 768))),
    ("screens_7680x4320", "screens: 7680x4320", dict(size=(7680, 4320))),
    ("screens_depth_16", "screens: 1030x775 depth 16", dict(depth=16)),
    ("screens_depth_24", "screens: 1030x775 depth 24", dict(depth=24)),
    ("screens_depth_30", "screens: 1030x775 depth 30", dict(depth=30)),
    ("screens_without_mit_shm", "screens: without MIT-SHM", dict(server_args=("-extension", "MIT-SHM"))),
]

CHECKS = [
    Check("screens_8x8", ("screens: 8x8",), lambda ctx: tiny(ctx, 8, 8)),
    Check("screens_7x5", ("screens: 7x5",), lambda ctx: tiny(ctx, 7, 5)),
] + [Check(key, (name,), lambda ctx, name=name, kw=kw: board_case(ctx, name, **kw)) for key, name, kw in BOARDS] + [
    Check("screens_dpi", ("screens: dpi 96", "screens: dpi 120", "screens: dpi 144"), dpi_cases),
]
