#!/usr/bin/env python3
"""Judges screenshots of the running program against the desktop it captured.

  board_check.py desktop W H OUT.ppm      paint the test desktop picture
  board_check.py judge DESKTOP.ppm SHOT1.ppm SHOT2.ppm
  board_check.py tile DESKTOP.ppm SHOT.ppm DPI [TILE.ppm]
  board_check.py part DESKTOP.ppm SHOT.ppm W H
  board_check.py desktop-only DESKTOP.ppm SHOT.ppm

The desktop gives every pixel its own colour, so each piece of the board can
be traced to the one cell of the desktop it came from. A board is right when,
at the screen's size and with no frame around it: the grid lines are black
across the whole screen; exactly one cell is the red hole tile with its black
frame and navy text; every other cell shows a different cell of the desktop,
pixel for pixel; the strips beyond the last full cell show the desktop where
it was. The two screenshots must show different boards: the picture moves.

After the screen grew beyond the picture the program took (W x H), the
board is right in the top-left W x H of the screen, judged as above against
that part of the desktop, and all the rest of the screen is one colour: the
window's background.

With the window minimised, nothing of it shows: the screen is the desktop,
pixel for pixel.

The tile's text is right at a density when every line is whole: each of the
three lines has its navy ink in its own band of rows, from its place (the
96-dpi place scaled as MulDiv rounds) to the next line's, with red rows
between the lines; all three reach from the same depth into their cells to
the same baseline (none of the words has a descender), and at least half
as tall as 8 points at that density. A cut line loses its bottom rows to
the next line's red background and comes out shorter than the others.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "e2e"))
from board_view import GRID, line_places, mul_div  # noqa: E402
from images import PpmImage, cropped  # noqa: E402

BLACK, RED, NAVY = (0, 0, 0), (255, 0, 0), (0, 0, 128)


def desktop_pixel(x, y):
    # Never black, red or navy, and different for every pixel of a screen up
    # to 4096 x 4096.
    return (x & 0xFF, y & 0xFF, 16 + ((x >> 8) << 4 | (y >> 8)) % 240)


def write_desktop(width, height, path):
    data = bytearray()
    for y in range(height):
        for x in range(width):
            data += bytes(desktop_pixel(x, y))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(data))


def read_ppm(path):
    try:
        return PpmImage.read(path)
    except ValueError as e:
        raise ValueError(f"{path}: {e}") from None


def block(image, left, top, right, bottom):
    """The pixels of a rectangle as one bytes object, row by row."""
    return b"".join(image.block(left, top, right, bottom))


def cells(tile_w, tile_h):
    for row in range(GRID):
        for col in range(GRID):
            yield col, row, col * tile_w, row * tile_h


def judge_board(desktop, shot, name):
    """Returns (problems, layout): layout maps each cell to its desktop source."""
    problems = []
    if (shot.width, shot.height) != (desktop.width, desktop.height):
        return [f"{name}: {shot.width}x{shot.height}, the screen is {desktop.width}x{desktop.height}"], None
    w, h = shot.width, shot.height
    tw, th = w // GRID, h // GRID

    for i in range(GRID):
        x, y = tw * i, th * i
        if any(shot.rgb(x, yy) != BLACK for yy in range(h)):
            problems.append(f"{name}: the vertical grid line at x={x} is not black all the way down")
        if any(shot.rgb(xx, y) != BLACK for xx in range(w)):
            problems.append(f"{name}: the horizontal grid line at y={y} is not black all the way across")

    # Inside each cell, left of its grid lines: the part a step of the walk moves.
    sources = {}
    for col, row, x, y in cells(tw, th):
        sources[block(desktop, x + 1, y + 1, x + tw, y + th)] = (col, row)
    layout, holes, used = {}, [], {}
    for col, row, x, y in cells(tw, th):
        inner = block(shot, x + 1, y + 1, x + tw, y + th)
        if inner in sources:
            layout[(col, row)] = sources[inner]
            used.setdefault(sources[inner], []).append((col, row))
        else:
            holes.append((col, row))
    for source, places in used.items():
        if len(places) > 1:
            problems.append(f"{name}: desktop cell {source} is shown {len(places)} times, at {places}")
    if len(holes) != 1:
        problems.append(f"{name}: {len(holes)} cells show no desktop cell (the hole should be the only one): {holes[:8]}")
    for col, row in holes[:1]:
        x, y = col * tw, row * th
        frame = [(xx, y) for xx in range(x, x + tw)] + [(xx, y + th - 1) for xx in range(x, x + tw)]
        frame += [(x, yy) for yy in range(y, y + th)] + [(x + tw - 1, yy) for yy in range(y, y + th)]
        if any(shot.rgb(px, py) != BLACK for px, py in frame):
            problems.append(f"{name}: the hole at {(col, row)} has no black frame")
        inside = [shot.rgb(px, py) for py in range(y + 1, y + th - 1) for px in range(x + 1, x + tw - 1)]
        if inside.count(RED) < 0.7 * len(inside):
            problems.append(f"{name}: the hole at {(col, row)} is not red")
        if inside.count(NAVY) < 20:
            problems.append(f"{name}: the hole at {(col, row)} shows no navy text")
        layout[(col, row)] = "hole"

    # The strips beyond the last full cell keep the desktop, crossed by the grid lines.
    for y in range(h):
        for x in range(GRID * tw, w):
            if y % th != 0 or y >= GRID * th:
                if shot.rgb(x, y) != desktop.rgb(x, y):
                    problems.append(f"{name}: the right strip differs from the desktop at ({x}, {y})")
                    break
    for y in range(GRID * th, h):
        for x in range(GRID * tw):
            if x % tw != 0 and shot.rgb(x, y) != desktop.rgb(x, y):
                problems.append(f"{name}: the bottom strip differs from the desktop at ({x}, {y})")
                break
    return problems, layout


def judge_moved(desktop, first, second, names=("first screenshot", "second screenshot")):
    """Both boards right, and different: the picture moves. The problems, and
    the second board's layout."""
    problems, one = judge_board(desktop, first, names[0])
    more, two = judge_board(desktop, second, names[1])
    problems += more
    if one is not None and two is not None and one == two:
        problems.append(f"the board did not move between the {names[0]} and the {names[1]}")
    return problems, two


def judge_part(desktop, shot, width, height):
    """The board in the top-left width x height, one colour beyond it."""
    problems, _ = judge_board(cropped(desktop, width, height), cropped(shot, width, height), "the picture's part")
    beyond = {shot.rgb(x, y) for y in range(shot.height) for x in range(shot.width) if x >= width or y >= height}
    if len(beyond) > 1:
        problems.append(f"beyond {width}x{height} the screen shows {len(beyond)} colours, not the window's background")
    return problems


def judge_tile(desktop, shot, dpi, tile_out=None):
    problems, layout = judge_board(desktop, shot, "screenshot")
    if layout is None or "hole" not in layout.values():
        return problems
    col, row = next(cell for cell, source in layout.items() if source == "hole")
    tw, th = shot.width // GRID, shot.height // GRID
    left, top = col * tw, row * th
    if tile_out:
        with open(tile_out, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (tw, th) + block(shot, left, top, left + tw, top + th))
    places = line_places(dpi)
    tops = [y for _, y in places] + [th - 1]
    text_left = places[0][0]
    char_height = mul_div(8, dpi, 72)
    ink_rows = []
    for i, name in enumerate(("Ubrik", "Kelmoa", "Frandelwise")):
        rows = [y for y in range(tops[i], tops[i + 1])
                if any(shot.rgb(left + x, top + y) == NAVY for x in range(1, tw - 1))]
        if not rows:
            problems.append(f"{name!r} has no ink in its rows {tops[i]} to {tops[i + 1] - 1}")
            continue
        ink_rows.append((name, rows[0] - tops[i], rows[-1] - tops[i]))
        # A bitmap face has strikes up to some size only (Wine's "MS Sans
        # Serif" none above 144 dpi's): at least half the asked height.
        if rows[-1] - rows[0] + 1 < 0.5 * char_height:
            problems.append(f"{name!r} is {rows[-1] - rows[0] + 1} px tall, under half of 8 points at {dpi} dpi")
        if rows[-1] + 1 >= tops[i + 1] and i < 2:
            problems.append(f"{name!r} has ink up to the next line's row {tops[i + 1]}: no red row between")
        stray = [x for y in rows for x in range(1, text_left) if shot.rgb(left + x, top + y) == NAVY]
        if stray:
            problems.append(f"{name!r} has ink left of its place at x = {text_left}")
    if len({(first, last) for _, first, last in ink_rows}) > 1:
        problems.append("the lines' ink does not span the same rows of their cells (first, last): " +
                        ", ".join(f"{name} {first}..{last}" for name, first, last in ink_rows))
    return problems


def judge_desktop_only(desktop, shot):
    """Nothing of the program shows: the screen is the desktop, pixel for pixel."""
    if (shot.width, shot.height) != (desktop.width, desktop.height):
        return [f"the screen is {shot.width}x{shot.height}, the desktop {desktop.width}x{desktop.height}"]
    changed = [y for y in range(shot.height) if shot.rows[y] != desktop.rows[y]]
    if changed:
        return [f"{len(changed)} rows differ from the desktop, from row {changed[0]} on"]
    return []


def verdict(problems, whole):
    """Prints the first problems, or `whole` when there are none; the exit code."""
    for p in problems[:20]:
        print(p)
    if not problems:
        print(whole)
    return 1 if problems else 0


def main(argv):
    if len(argv) == 5 and argv[1] == "desktop":
        write_desktop(int(argv[2]), int(argv[3]), argv[4])
        return 0
    if len(argv) in (5, 6) and argv[1] == "tile":
        dpi = int(argv[4])
        problems = judge_tile(read_ppm(argv[2]), read_ppm(argv[3]), dpi, argv[5] if len(argv) == 6 else None)
        return verdict(problems, f"the tile's three lines are whole at {dpi} dpi")
    if len(argv) == 6 and argv[1] == "part":
        problems = judge_part(read_ppm(argv[2]), read_ppm(argv[3]), int(argv[4]), int(argv[5]))
        return verdict(problems, f"the board is whole in the top-left {argv[4]}x{argv[5]}, the window's background beyond")
    if len(argv) == 4 and argv[1] == "desktop-only":
        return verdict(judge_desktop_only(read_ppm(argv[2]), read_ppm(argv[3])), "the screen shows the desktop alone")
    if len(argv) != 5 or argv[1] != "judge":
        print(__doc__, file=sys.stderr)
        return 2
    problems, second = judge_moved(read_ppm(argv[2]), read_ppm(argv[3]), read_ppm(argv[4]))
    for p in problems[:20]:
        print(p)
    if not problems:
        hole = [cell for cell, source in second.items() if source == "hole"]
        print(f"board shown at the screen's size, hole at {hole[0]}, moved between the screenshots")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
