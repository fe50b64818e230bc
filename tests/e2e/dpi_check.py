#!/usr/bin/env python3
"""Checks a screenshot of the main window's client area (a binary PPM) for
what a user sees at start: no scroll bar, every control whole inside the
window, five whole text fields, and two headings that overlap nothing.

Usage: dpi_check.py SHOT.ppm
Prints what it found; exits 1 with the reason when a check fails.

The client area's background is one colour; the text fields are white
inside; the headings are dark text above the fields. Nothing else is known
about the style, so the checks hold for any of Qt's.
"""

import sys


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields, at = [], 0
    while len(fields) < 4:  # magic, width, height, maxval; comments allowed
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit(f"not an 8-bit binary PPM: {path}")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + width * height * 3]
    return width, height, pixels


def fail(reason):
    print(f"FAIL: {reason}")
    sys.exit(1)


def main():
    width, height, pixels = read_ppm(sys.argv[1])

    def rgb(x, y):
        i = (y * width + x) * 3
        return pixels[i], pixels[i + 1], pixels[i + 2]

    background = rgb(2, 2)
    # The controls' extent: every pixel not of the background colour.
    left, top, right, bottom = width, height, -1, -1
    for y in range(height):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        for x in range(width):
            if row[x * 3:x * 3 + 3] != bytes(background):
                left, top = min(left, x), min(top, y)
                right, bottom = max(right, x), max(bottom, y)
    if right < 0:
        fail("the window shows nothing but its background")
    print(f"client {width}x{height}, controls from {left},{top} to {right},{bottom}")
    # A scroll bar runs along the right or lower edge; a cut-off control
    # touches an edge. Either shows as something other than background there.
    if right >= width - 3 or bottom >= height - 3 or left < 3 or top < 3:
        fail("something reaches an edge of the window: a scroll bar or a control cut off")

    # Text fields: connected areas of pure white.
    white = bytearray(width * height)
    for i in range(width * height):
        white[i] = pixels[i * 3:i * 3 + 3] == b"\xff\xff\xff"
    seen = bytearray(width * height)
    fields = []
    for start in range(width * height):
        if not white[start] or seen[start]:
            continue
        stack, seen[start] = [start], 1
        x0, y0, x1, y1, count = width, height, -1, -1, 0
        while stack:
            i = stack.pop()
            x, y = i % width, i // width
            x0, y0, x1, y1, count = min(x0, x), min(y0, y), max(x1, x), max(y1, y), count + 1
            for j in (i - 1 if x > 0 else -1, i + 1 if x < width - 1 else -1, i - width, i + width):
                if 0 <= j < width * height and white[j] and not seen[j]:
                    seen[j] = 1
                    stack.append(j)
        if count >= 100 and x1 - x0 >= 20 and y1 - y0 >= 8:
            fields.append((x0, y0, x1, y1))
    fields.sort(key=lambda f: (f[1], f[0]))
    print(f"text fields: {fields}")
    if len(fields) != 5:
        fail(f"{len(fields)} text fields are whole in sight, expected 5")

    # Headings: the dark text above the highest field, with room around it.
    band_bottom = min(f[1] for f in fields) - 3
    ink_columns, ink_top, ink_bottom = [], height, -1
    for x in range(width):
        inked = False
        for y in range(0, band_bottom):
            r, g, b = rgb(x, y)
            if r + g + b < 3 * 96:
                inked = True
                ink_top, ink_bottom = min(ink_top, y), max(ink_bottom, y)
        if inked:
            ink_columns.append(x)
    if not ink_columns:
        fail("no heading above the text fields")
    text_height = ink_bottom - ink_top + 1
    # Letters of one heading are close; the two headings are far apart.
    groups, gap_limit = [[ink_columns[0], ink_columns[0]]], max(4, text_height // 2)
    for x in ink_columns[1:]:
        if x - groups[-1][1] > gap_limit:
            groups.append([x, x])
        else:
            groups[-1][1] = x
    print(f"headings: rows {ink_top}..{ink_bottom}, columns {groups}")
    if len(groups) != 2:
        fail(f"the headings form {len(groups)} runs of text, expected 2 apart from each other")
    if ink_top < 2:
        fail("the headings are cut off at the top")
    if band_bottom - ink_bottom < 2:
        fail("a heading runs into the text field below it")
    print("PASS")


main()
