"""The picture formats of the end-to-end tests: the screenshots a user
would see, as grim and the desktops' own tools write them (binary PPM) and
as xwd writes them, and the wallpaper written as a PNG, in which no two
cells of any grid look alike."""

import copy
import zlib


class PpmImage:
    """A screenshot as a binary PPM (P6, 8 bits a channel): rows of RGB bytes."""

    bpp = 3

    def __init__(self, data):
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos) + 1
                continue
            end = pos
            while end < len(data) and not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError(f"not a 24-bit PPM: {fields}")
        self.width, self.height = int(fields[1]), int(fields[2])
        start = pos + 1
        stride = self.width * 3
        if len(data) < start + self.height * stride:
            raise ValueError(f"a PPM of {self.width}x{self.height} cut short at {len(data)} bytes")
        self.rows = [data[start + y * stride:start + (y + 1) * stride] for y in range(self.height)]

    @classmethod
    def read(cls, path):
        with open(path, "rb") as f:
            return cls(f.read())

    def rgb(self, x, y):
        return tuple(self.rows[y][x * 3:x * 3 + 3])

    def block(self, left, top, right, bottom):
        return [row[left * 3:right * 3] for row in self.rows[top:bottom]]


def cropped(shot, width, height, left=0, top=0):
    """The width x height of a screenshot from (left, top), the top left
    unless told, as a screenshot of the same kind."""
    part = copy.copy(shot)
    part.width, part.height = width, height
    part.rows = [row[left * shot.bpp:(left + width) * shot.bpp] for row in shot.rows[top:top + height]]
    return part


def has_bits_set(data):
    """Whether any byte of `data` is not zero."""
    return data != bytes(len(data))


TRUE_COLOR, DIRECT_COLOR = 4, 5   # X's visual classes; the others are palettes


def read_xwd_colours(table, visual_class, masks):
    """How the colormap xwd wrote shows a pixel value, as (r, g, b) of 0..255:
    for DirectColor each channel's bits index that channel's own ramp; for a
    palette the value is the entry's. Entries are big-endian: pixel, red,
    green, blue (16 bits each, of which the high byte is kept), flags and a
    pad byte."""
    entries = []
    for i in range(0, len(table) - 11, 12):
        pixel = int.from_bytes(table[i:i + 4], "big")
        entries.append((pixel, tuple(table[i + 4 + 2 * c] for c in range(3))))
    if visual_class == DIRECT_COLOR:
        shifts = [(mask & -mask).bit_length() - 1 for mask in masks]
        ramps = [{(pixel & masks[c]) >> shifts[c]: rgb[c] for pixel, rgb in entries} for c in range(3)]
        return lambda value: tuple(ramps[c].get((value & masks[c]) >> shifts[c], 0) for c in range(3))
    palette = dict(entries)
    return lambda value: palette.get(value, (0, 0, 0))


class XwdImage:
    """A screenshot as xwd writes it: rows of raw pixels in the server's
    format, with the bits no channel's mask holds cleared and pixels of
    three bytes widened to four. Nothing of those bits shows, yet a
    compositor fills them, as Wine 10 does the top byte of depth-24 pixels
    where other clients leave it 0; and xwd writes three bytes a pixel while
    windows of other visuals (a panel's ARGB) are on screen. Read so, two
    pictures a user sees alike compare alike."""

    def __init__(self, data):
        fields = [int.from_bytes(data[i:i + 4], "big") for i in range(0, 100, 4)]
        header_size = fields[0]
        self.depth = fields[3]
        self.width, self.height = fields[4], fields[5]
        self.msb_first = fields[7] == 1
        self.bits_per_pixel = fields[11]
        self.bytes_per_line = fields[12]
        self.masks = fields[14:17]
        colours = fields[19]
        start = header_size + colours * 12
        self._colour_map = None
        if fields[13] != TRUE_COLOR:
            self._colour_map = read_xwd_colours(data[header_size:start], fields[13], self.masks)
        self.bpp = self.bits_per_pixel // 8
        stride = self.width * self.bpp
        self.rows = [data[start + y * self.bytes_per_line:start + y * self.bytes_per_line + stride]
                     for y in range(self.height)]
        end = start + self.height * self.bytes_per_line
        if self.bpp == 3 or any(kept != 0 or has_bits_set(data[start + place:end:self.bpp])
                                for place, kept in self._padding()):
            pixels = bytearray(b"".join(self.rows))
            if self.bpp == 3:
                pixels = self._widened(pixels)
            for place, kept in self._padding():
                if kept == 0:
                    pixels[place::self.bpp] = bytes(len(pixels) // self.bpp)
                else:
                    pixels[place::self.bpp] = pixels[place::self.bpp].translate(bytes(b & kept for b in range(256)))
            stride = self.width * self.bpp
            self.rows = [bytes(pixels[y * stride:(y + 1) * stride]) for y in range(self.height)]

    def _byte_places(self):
        """Each byte's place in a pixel, lowest first, as the server orders them."""
        return list(reversed(range(self.bpp))) if self.msb_first else list(range(self.bpp))

    def _padding(self):
        """(place, bits kept) of each byte of a pixel with bits outside every
        channel's mask: those bits are cleared."""
        used = self.masks[0] | self.masks[1] | self.masks[2]
        if not used:
            return []   # a visual of colour indexes: every bit is the pixel
        kept = [(place, (used >> (8 * significance)) & 0xFF) for significance, place in enumerate(self._byte_places())]
        return [(place, bits) for place, bits in kept if bits != 0xFF]

    def _widened(self, pixels):
        """Pixels of three bytes as four, the fourth (the highest) zero."""
        self.bpp, self.bits_per_pixel = 4, 32
        wide = bytearray(len(pixels) // 3 * 4)
        # Highest first, the zero byte leads.
        lead = 1 if self.msb_first else 0
        for i in range(3):
            wide[lead + i::4] = pixels[i::3]
        return wide

    def raw(self, x, y):
        return int.from_bytes(self.rows[y][x * self.bpp:(x + 1) * self.bpp], "big" if self.msb_first else "little")

    def rgb(self, x, y):
        """The pixel as (r, g, b), each channel scaled to 0..255: as the
        masks hold it, or as the colormap shows it."""
        value = self.raw(x, y)
        if self._colour_map is not None:
            return self._colour_map(value)
        out = []
        for mask in self.masks:
            shift = (mask & -mask).bit_length() - 1
            top = mask >> shift
            out.append(((value & mask) >> shift) * 255 // top)
        return tuple(out)

    def block(self, left, top, right, bottom):
        return [row[left * self.bpp:right * self.bpp] for row in self.rows[top:bottom]]


def write_wallpaper(path, width, height):
    """A PNG in which no two cells of any grid look alike: red across,
    green down, and blue in fine stripes."""
    # Built a channel at a time, so that a screen of 8K takes seconds, not minutes.
    red = bytes(x * 255 // max(1, width - 1) for x in range(width))
    stripes = bytes(((x // 3) * 40) & 0xFF for x in range(width))
    rows = []
    for y in range(height):
        row = bytearray(3 * width)
        row[0::3] = red
        row[1::3] = bytes((y * 255 // max(1, height - 1),)) * width
        shift = (y // 2) * 24
        row[2::3] = stripes.translate(bytes((i + shift) & 0xFF for i in range(256)))
        rows.append(b"\0" + bytes(row))

    def chunk(kind, body):
        return (len(body).to_bytes(4, "big") + kind + body +
                zlib.crc32(kind + body).to_bytes(4, "big"))

    header = width.to_bytes(4, "big") + height.to_bytes(4, "big") + bytes((8, 2, 0, 0, 0))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


# The Xcursor file's chunk of an image, and the version of its header and of that chunk.
XCURSOR_IMAGE = 0xFFFD0002


def write_blank_cursor(path, size=24):
    """An Xcursor file of one fully transparent image: a pointer that draws
    nothing, for a compositor that draws its pointer into its screenshots."""
    def u32(*values):
        return b"".join(v.to_bytes(4, "little") for v in values)
    header_size, toc_entry, chunk_header = 16, 12, 36
    position = header_size + toc_entry
    image = u32(chunk_header, XCURSOR_IMAGE, size, 1, size, size, 0, 0, 0) + bytes(4 * size * size)
    with open(path, "wb") as f:
        f.write(b"Xcur" + u32(header_size, 0x10000, 1) + u32(XCURSOR_IMAGE, size, position) + image)
