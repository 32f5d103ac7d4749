"""Screens of every kind: tiny ones where the cells are one pixel or none,
odd and huge sizes, 16, 24 and 30 bit depths, three dpi settings, and a
server without shared memory."""

import signal
import time

from .report import Check, Row
from .xrun import Program, Running, XSession, clean_exit, covers_screen, exit_figure, strip_faults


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
        code = program.wait(5)
        stderr = program.stderr()
    yield Row(name, not wrong and clean_exit(code, stderr),
              f"TileWidth {tile_w}: {width * height - len(wrong)} of {width * height} pixels are grid line or "
              f"desktop as they should" + (f" (wrong at {wrong[:5]})" if wrong else "") +
              f"; {exit_figure(code, stderr)}")


def board_case(ctx, name, size=(1024, 768), depth=24, server_args=(), eight_bit=False):
    """The board is the desktop cut into cells, pixel for pixel, with the
    strips kept, and it walks the seed's walk."""
    with Running(ctx, name.replace("screens: ", "screen-").replace(" ", "-"), size=size, depth=depth,
                 server_args=server_args, eight_bit=eight_bit) as run:
        covers_screen(run.program, run.session)
        n1, _ = run.steps()
        _, _, shot = run.desk.read("board")
        faults = strip_faults(shot, run.desk.desktop, run.desk.tile_w, run.desk.tile_h)
        time.sleep(0.5)
        n2, _ = run.steps()
        code, stderr = run.close()
    yield Row(name, not faults and n2 > n1 and clean_exit(code, stderr),
              f"every cell a piece of the desktop, strips {'kept' if not faults else f'differ at rows {faults[:5]}'}, "
              f"seed's walk steps {n1} -> {n2}; {exit_figure(code, stderr)}")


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
    ("screens: 1366x768", dict(size=(1366, 768))),
    ("screens: 7680x4320", dict(size=(7680, 4320))),
    ("screens: depth 16", dict(depth=16)),
    ("screens: depth 24", dict(depth=24)),
    ("screens: depth 30", dict(depth=30, eight_bit=True)),
    ("screens: without MIT-SHM", dict(server_args=("-extension", "MIT-SHM"))),
]

CHECKS = [
    Check(("screens: 8x8",), lambda ctx: tiny(ctx, 8, 8)),
    Check(("screens: 7x5",), lambda ctx: tiny(ctx, 7, 5)),
] + [Check((name,), lambda ctx, name=name, kw=kw: board_case(ctx, name, **kw)) for name, kw in BOARDS] + [
    Check(("screens: dpi 96", "screens: dpi 120", "screens: dpi 144"), dpi_cases),
]
