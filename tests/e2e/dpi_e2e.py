# SPDX-License-Identifier: MIT
"""The window at the resolutions desktops set: Xft.dpi 96, 120, 144 and 192 on
the root window's RESOURCE_MANAGER, as a desktop's settings daemon puts it,
in a private Xvfb server with openbox framing the windows; then
QT_SCALE_FACTOR=2, which must give what 192 dpi gives. Each time the window
must start whole: inside the screen, no scroll bar, every control in sight,
the headings clear of each other and of the fields (read from a screenshot
of the client area); at 771, 290 with the outer size of the table below.

Usage: dpi_e2e.py PROGRAM

Every wait is bounded; the X server, the window manager and the program are
stopped on exit.
"""

import os
import subprocess
import sys

import session
from session import Failure, step, until

TOTAL_SECONDS = 100
SCREEN_W, SCREEN_H = 1920, 1080

# The outer size at each resolution, worked out from the designed 540 x 224:
# the window font is 11 px x dpi / 96, rounded (14, 17 and 22 px); the text
# height of Liberation Sans (fonts-liberation, metric-compatible with Arial)
# at those sizes is 16, 19 and 25 px against the 13 of the layout; both
# sides are multiplied by that ratio and rounded (540 x 16 / 13 = 664.6 ->
# 665, 224 x 16 / 13 = 275.7 -> 276, and so on).
OUTER = {96: (540, 224), 120: (665, 276), 144: (789, 327), 192: (1038, 431)}


def read_ppm(data):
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
        raise Failure("the screenshot is not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    pixels = data[at + 1:at + 1 + width * height * 3]
    return width, height, pixels


def fail(reason):
    raise Failure(f"the window does not show itself whole: {reason}")


def check_whole(shot):
    """Checks a screenshot of the main window's client area (a binary PPM)
    for what a user sees at start: no scroll bar, every control whole inside
    the window, five whole text fields, and two headings that overlap
    nothing. The client area's background is one colour; the text fields
    are white inside; the headings are dark text above the fields. Nothing
    else is known about the style, so the checks hold for any of Qt's."""
    width, height, pixels = read_ppm(shot)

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


def frame_geometry(window):
    """The frame's place and size, from the client's place and the frame
    extents openbox announces, and the client's size; None until openbox has
    framed the window."""
    client = session.geometry(window)
    extents = session.xprop(window, "_NET_FRAME_EXTENTS")
    if client is None or " = " not in extents:
        return None
    left, right, top, bottom = (int(v) for v in extents.split(" = ", 1)[1].replace(",", " ").split())
    cx, cy, cw, ch = client
    return (cx - left, cy - top, cw + left + right, ch + top + bottom), (cw, ch)


def screenshot(window):
    result = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], capture_output=True, timeout=10)
    if result.returncode != 0:
        raise Failure(f"no screenshot of the window: {result.stderr.decode(errors='replace').strip()}")
    return result.stdout


def start(program, dpi, what, environment=None):
    """Starts the program at Xft.dpi `dpi`, waits for its window to settle
    and checks it; returns the frame's outer size."""
    session.set_dpi(dpi)
    step(what)
    app = session.launch(program, environment=environment, accessible=False)
    window = app.wait_for_main_window(20)
    # The window places itself again once openbox has framed it: wait until
    # its frame stays put.
    seen = []

    def settled():
        seen.append(frame_geometry(window))
        return seen[-1] is not None and len(seen) >= 7 and all(g == seen[-1] for g in seen[-7:])

    until(f"the window to settle ({what})", 10, settled, interval=0.05)
    (x, y, w, h), (cw, ch) = seen[-1]
    print(f"frame {x},{y} {w}x{h}, client {cw}x{ch}", flush=True)

    if not (x >= 0 and y >= 0 and x + w <= SCREEN_W and y + h <= SCREEN_H):
        raise Failure(f"the window at {x},{y} {w}x{h} is not inside the {SCREEN_W}x{SCREEN_H} screen ({what})")
    expected = OUTER[192] if environment and environment.get("QT_SCALE_FACTOR") == "2" else OUTER[dpi]
    if (w, h) != expected:
        raise Failure(f"the outer size is {w}x{h}, expected {expected[0]}x{expected[1]} ({what})")
    if not (x == 771 or x + w == SCREEN_W):
        raise Failure(f"the window left its designed x 771 without need: {x} ({what})")
    if not (y == 290 or y + h == SCREEN_H):
        raise Failure(f"the window left its designed y 290 without need: {y} ({what})")

    # The first paint: the client area shows more than its background, and
    # two screenshots in a row agree.
    shots = [screenshot(window)]

    def painted():
        shots.append(screenshot(window))
        body = shots[-1][-cw * ch * 3:]
        return shots[-1] == shots[-2] and body != body[:3] * (len(body) // 3)

    until(f"the window's first paint ({what})", 10, painted, interval=0.05)
    try:
        check_whole(shots[-1])
    except Failure as failure:
        raise Failure(f"{failure} ({what})")

    app.terminate(f"SIGTERM ({what})")
    return w, h


def main():
    if len(sys.argv) != 2:
        print("usage: dpi_e2e.py PROGRAM", file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    session.begin("dpi-e2e", tools=("Xvfb", "openbox", "xrdb", "xprop", "xwininfo", "xdotool", "import"))
    os.environ.update(LC_ALL="C.UTF-8", HOME=session.work)
    session.start_x_server(SCREEN_W, SCREEN_H)
    session.start_openbox()

    outer = {}
    for dpi in (96, 120, 144, 192):
        outer[dpi] = start(program, dpi, f"Xft.dpi {dpi}")
    scaled = start(program, 96, "QT_SCALE_FACTOR=2 at Xft.dpi 96", dict(os.environ, QT_SCALE_FACTOR="2"))
    if scaled != outer[192]:
        raise Failure(f"QT_SCALE_FACTOR=2 gives {scaled}, Xft.dpi 192 gives {outer[192]}")
    return 0


if __name__ == "__main__":
    session.run(main, seconds=TOTAL_SECONDS)
