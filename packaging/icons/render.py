#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the program's icon, a Pythagoras tree on a rounded tile, and writes
the scalable SVG, the hicolor PNGs and the 16-colour MAINICON.png.

The drawing is plain geometry held here, so the SVG and every PNG come from
the same shapes; small sizes get a shallower tree, since twigs thinner than
a pixel only smear the picture. Only the standard library is used, and the
output is a pure function of this file: run it again after any change and
commit what it writes.

Usage: render.py [OUTPUT_DIRECTORY]   (default: the directory of this file)
"""

import math
import sys
import zlib
from array import array
from pathlib import Path

NAME = "ackermann-und-hofstadter"

# Tile: a deep blue-green night sky, lighter towards the horizon.
SKY_TOP = (0x17, 0x2A, 0x4A)
SKY_BOTTOM = (0x2E, 0x6E, 0x86)
# Tree: warm bark at the trunk turning into fresh leaves at the tips.
BARK = (0xB9, 0x7A, 0x45)
LEAF = (0xA8, 0xE0, 0x63)
# A right triangle with this angle at its left corner sits on every square;
# an uneven split makes the tree lean like a grown one rather than a fractal
# poster.
ANGLE = math.radians(40.0)


class Variant:
    """How the icon is drawn at one pixel size."""

    def __init__(self, size, margin, radius, depth, supersampling):
        self.size = size
        self.margin = margin
        self.radius = radius
        self.depth = depth
        self.supersampling = supersampling


# The scalable icon is drawn exactly as the 256 pixel one.
VARIANTS = {
    16: Variant(16, 0.0, 3.0, 3, 16),
    24: Variant(24, 0.5, 4.0, 4, 12),
    32: Variant(32, 1.0, 5.0, 5, 8),
    48: Variant(48, 1.5, 7.5, 6, 8),
    256: Variant(256, 8.0, 40.0, 9, 4),
}
SVG_VARIANT = VARIANTS[256]
MAINICON_SIZE = 32
MAINICON_COLOURS = 16


def mix(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def tree_squares(depth):
    """Squares of a Pythagoras tree as (level, corners) with y pointing up,
    the trunk's base from (0, 0) to (1, 0); parents come before children."""
    cos_a, sin_a = math.cos(ANGLE), math.sin(ANGLE)
    squares = []
    pending = [(0, (0.0, 0.0), (1.0, 0.0))]
    while pending:
        level, (x0, y0), (x1, y1) = pending.pop(0)
        dx, dy = x1 - x0, y1 - y0
        # The square stands on its base to the left of the direction p0 -> p1.
        x3, y3 = x0 - dy, y0 + dx
        x2, y2 = x1 - dy, y1 + dx
        squares.append((level, ((x0, y0), (x1, y1), (x2, y2), (x3, y3))))
        if level == depth:
            continue
        # The apex of the right triangle on the top side (p3 -> p2).
        ax = x3 + cos_a * (cos_a * dx - sin_a * dy)
        ay = y3 + cos_a * (sin_a * dx + cos_a * dy)
        pending.append((level + 1, (x3, y3), (ax, ay)))
        pending.append((level + 1, (ax, ay), (x2, y2)))
    return squares


def scene(variant):
    """The icon's shapes in pixel coordinates (y down): the tile and the
    squares, each square with its colour, in painting order."""
    size, margin = variant.size, variant.margin
    squares = tree_squares(variant.depth)
    xs = [x for _, corners in squares for x, _ in corners]
    ys = [y for _, corners in squares for _, y in corners]
    width, height = max(xs) - min(xs), max(ys) - min(ys)
    inner = size - 2 * margin
    # The crown fills most of the tile; the trunk stands a little above its
    # lower edge.
    scale = min(0.84 * inner / width, 0.80 * inner / height)
    left = margin + (inner - width * scale) / 2 - min(xs) * scale
    base = size - margin - 0.07 * inner
    placed = []
    for level, corners in squares:
        colour = mix(BARK, LEAF, level / variant.depth)
        placed.append((colour, [(left + x * scale, base - y * scale) for x, y in corners]))
    tile = (margin, margin, size - margin, size - margin, variant.radius)
    return tile, placed


def sky(y, variant):
    inner = variant.size - 2 * variant.margin
    t = min(max((y - variant.margin) / inner, 0.0), 1.0)
    return tuple(a + (b - a) * t for a, b in zip(SKY_TOP, SKY_BOTTOM))


def tile_span(tile, y):
    """The x interval of the rounded tile on the horizontal line y."""
    x0, y0, x1, y1, r = tile
    if y < y0 or y >= y1:
        return None
    dy = 0.0
    if y < y0 + r:
        dy = y0 + r - y
    elif y > y1 - r:
        dy = y - (y1 - r)
    inset = r - math.sqrt(max(r * r - dy * dy, 0.0)) if dy else 0.0
    return x0 + inset, x1 - inset


def polygon_span(corners, y):
    """The x interval of a convex polygon on the horizontal line y."""
    hits = []
    count = len(corners)
    for i in range(count):
        (ax, ay), (bx, by) = corners[i], corners[(i + 1) % count]
        if (ay <= y < by) or (by <= y < ay):
            hits.append(ax + (y - ay) * (bx - ax) / (by - ay))
    if len(hits) < 2:
        return None
    return min(hits), max(hits)


def rasterise(variant):
    """RGBA rows of the icon, anti-aliased by averaging a regular grid of
    samples per pixel."""
    size, ss = variant.size, variant.supersampling
    tile, placed = scene(variant)
    width = size * ss
    transparent, background = 0xFFFF, 0xFFFE
    samples = array("H", [transparent]) * (width * width)

    def fill(row, span, index):
        # Samples sit at the centres of the sub-pixel grid.
        lo = max(math.ceil(span[0] * ss - 0.5), 0)
        hi = min(math.ceil(span[1] * ss - 0.5), width)
        if hi > lo:
            start = row * width
            samples[start + lo:start + hi] = array("H", [index]) * (hi - lo)

    for row in range(width):
        y = (row + 0.5) / ss
        span = tile_span(tile, y)
        if span:
            fill(row, span, background)
    for index, (_, corners) in enumerate(placed):
        top = min(y for _, y in corners)
        bottom = max(y for _, y in corners)
        for row in range(max(math.floor(top * ss), 0), min(math.ceil(bottom * ss), width)):
            y = (row + 0.5) / ss
            span = polygon_span(corners, y)
            if span:
                # The tree never leaves the tile, so no clipping is needed.
                fill(row, span, index)

    colours = [colour for colour, _ in placed]
    pixels = []
    per_pixel = ss * ss
    for py in range(size):
        line = bytearray()
        sky_rows = [sky((py * ss + sy + 0.5) / ss, variant) for sy in range(ss)]
        for px in range(size):
            r = g = b = 0.0
            covered = 0
            for sy in range(ss):
                start = (py * ss + sy) * width + px * ss
                for index in samples[start:start + ss]:
                    if index == transparent:
                        continue
                    colour = sky_rows[sy] if index == background else colours[index]
                    r += colour[0]
                    g += colour[1]
                    b += colour[2]
                    covered += 1
            if covered:
                line += bytes((round(r / covered), round(g / covered), round(b / covered),
                               round(255 * covered / per_pixel)))
            else:
                line += bytes(4)
        pixels.append(bytes(line))
    return pixels


def png_chunk(kind, data):
    return (len(data).to_bytes(4, "big") + kind + data
            + (zlib.crc32(kind + data) & 0xFFFFFFFF).to_bytes(4, "big"))


def png(width, height, bit_depth, colour_type, rows, extra_chunks=()):
    header = (width.to_bytes(4, "big") + height.to_bytes(4, "big")
              + bytes((bit_depth, colour_type, 0, 0, 0)))
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header)
            + b"".join(png_chunk(kind, data) for kind, data in extra_chunks)
            + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def rgba_png(size, rows):
    return png(size, size, 8, 6, rows)


def median_cut(colours, count):
    """A palette of at most count colours for a list of (r, g, b): the box
    whose colours lie furthest from their mean in sum is split at the median
    of its widest channel until there are enough boxes; each box gives its
    mean colour. Weighing by the number of pixels keeps the sky's gradient
    from collapsing into two bands."""

    def mean(box):
        return tuple(sum(c[k] for c in box) / len(box) for k in range(3))

    def error(box):
        centre = mean(box)
        return sum((c[k] - centre[k]) ** 2 for c in box for k in range(3))

    boxes = [sorted(colours)]
    while len(boxes) < count:
        splittable = [i for i, box in enumerate(boxes) if len(set(box)) > 1]
        if not splittable:
            break
        best = max(splittable, key=lambda i: error(boxes[i]))
        box = boxes.pop(best)
        channel = max(range(3), key=lambda k: max(c[k] for c in box) - min(c[k] for c in box))
        box.sort(key=lambda c: (c[channel], c))
        half = len(box) // 2
        boxes[best:best] = [box[:half], box[half:]]
    return [tuple(round(v) for v in mean(box)) for box in boxes]


def sixteen_colour_png(rows):
    """The icon as a 4-bit palette image: index 0 is fully transparent, the
    other fifteen are opaque; alpha is cut at half, as a 1-bit mask does."""
    size = len(rows)
    opaque = []
    for row in rows:
        for x in range(size):
            r, g, b, a = row[4 * x:4 * x + 4]
            if a >= 128:
                opaque.append((r, g, b))
    palette = median_cut(opaque, MAINICON_COLOURS - 1)

    def nearest(colour):
        return 1 + min(range(len(palette)),
                       key=lambda i: sum((p - c) ** 2 for p, c in zip(palette[i], colour)))

    packed_rows = []
    for row in rows:
        indices = []
        for x in range(size):
            r, g, b, a = row[4 * x:4 * x + 4]
            indices.append(nearest((r, g, b)) if a >= 128 else 0)
        packed_rows.append(bytes((indices[i] << 4) | indices[i + 1] for i in range(0, size, 2)))
    plte = bytes(3) + b"".join(bytes(c) for c in palette)
    return png(size, size, 4, 3, packed_rows, ((b"PLTE", plte), (b"tRNS", b"\0")))


def svg(variant):
    tile, placed = scene(variant)
    x0, y0, x1, y1, r = tile
    size = variant.size

    def number(value):
        return f"{value:.2f}".rstrip("0").rstrip(".")

    lines = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{size}" height="{size}" '
        f'viewBox="0 0 {size} {size}">',
        "  <title>Ackermann und Hofstadter</title>",
        "  <defs>",
        f'    <linearGradient id="sky" gradientUnits="userSpaceOnUse" x1="0" y1="{number(y0)}" '
        f'x2="0" y2="{number(y1)}">',
        '      <stop offset="0" stop-color="#%02x%02x%02x"/>' % SKY_TOP,
        '      <stop offset="1" stop-color="#%02x%02x%02x"/>' % SKY_BOTTOM,
        "    </linearGradient>",
        "  </defs>",
        f'  <rect x="{number(x0)}" y="{number(y0)}" width="{number(x1 - x0)}" '
        f'height="{number(y1 - y0)}" rx="{number(r)}" fill="url(#sky)"/>',
    ]
    for colour, corners in placed:
        points = " ".join(f"{number(x)},{number(y)}" for x, y in corners)
        lines.append('  <polygon fill="#%02x%02x%02x" points="%s"/>' % (colour + (points,)))
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent
    (out / f"{NAME}.svg").parent.mkdir(parents=True, exist_ok=True)
    (out / f"{NAME}.svg").write_text(svg(SVG_VARIANT), encoding="utf-8")
    rendered = {}
    for size, variant in VARIANTS.items():
        rendered[size] = rasterise(variant)
        target = out / "hicolor" / f"{size}x{size}" / "apps" / f"{NAME}.png"
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_bytes(rgba_png(size, rendered[size]))
    (out / "MAINICON.png").write_bytes(sixteen_colour_png(rendered[MAINICON_SIZE]))


if __name__ == "__main__":
    main()
