#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The error box's message at 192 dpi (Xft.dpi, as a desktop announces it)
and with QT_SCALE_FACTOR=2, on a screen of 1024 x 768, read over the
accessibility bus: for 300 digits
and for Arabic with emoji, the box lies on the screen, its message inside
it, broken into lines of whole characters, and read back it is the sentence
in its order, the user's text between the quotes.

Usage: box_text_e2e.py PROGRAM

Every wait is bounded, the whole run too; every process is stopped at the end.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True
import accessibility_e2e as a11y  # noqa: E402
from session import Failure, step, until  # noqa: E402

TOTAL_SECONDS = 80
# A screen on which 80 digits at 192 dpi are wider than the box may be.
SCREEN_W, SCREEN_H = 1024, 768
# The window's font at 192 dpi: Arial, which fontconfig gives as Liberation
# Sans, 11 px at 96 dpi.
FONT = "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf"
FONT_PIXELS = 22
TEXTS = {
    "300 digits": "1234567890" * 30,
    "Arabic and emoji": "مرحبا" * 30 + "\U0001F600" * 20 + "\U0001F468\u200D\U0001F469\u200D\U0001F467" * 10,
}


def inside(inner, outer):
    """Whether the box `inner` lies wholly in `outer`, both as a11y.extents
    gives them: left, top, right, bottom."""
    return (inner[0] >= outer[0] and inner[1] >= outer[1] and inner[2] <= outer[2] and inner[3] <= outer[3])


def main():
    if len(sys.argv) != 2:
        print("usage: box_text_e2e.py PROGRAM", file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    pyatspi = a11y.start_session("box-text-e2e", (SCREEN_W, SCREEN_H))
    for setting, dpi, scale in (("Xft.dpi 192", 192, None), ("QT_SCALE_FACTOR=2", 96, "2")):
        step(setting)
        subprocess.run(["xrdb", "-nocpp", "-load", "-"], input=f"Xft.dpi: {dpi}\n", text=True, timeout=5,
                       check=True)
        environment = dict(os.environ, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")
        if scale:
            environment["QT_SCALE_FACTOR"] = scale
        app, program_node, frame, controls = a11y.start_program(program, pyatspi, environment)
        by_name = a11y.by_name(controls)
        edit1, button1 = by_name["n"][0], by_name["Berechnen"][0]
        for what, typed in TEXTS.items():
            edit1.queryEditableText().setTextContents(typed)
            action = button1.queryAction()
            action.doAction(next(i for i in range(action.nActions) if action.getName(i).lower() == "press"))

            def alert():
                from gi.repository import GLib
                try:
                    found = [w for w in (program_node.getChildAtIndex(i) for i in range(program_node.childCount))
                             if w is not None and a11y.role(w) == "ROLE_ALERT"]
                except GLib.GError:  # a window that went while being read
                    return None
                return found[0] if found else None

            box = until(f"the box for {what}", 10, alert)
            labels = [a for a in a11y.descendants(box) if a11y.role(a) == "ROLE_LABEL" and a.name]
            message = [a for a in labels if "Integerwert" in a.name]
            if len(message) != 1:
                raise Failure(f"{setting}, {what}: the box's message is not one label: {[a.name for a in labels]}")
            lines = message[0].name.split("\n")
            box_extents, message_extents = a11y.extents(box), a11y.extents(message[0])
            print(f"{setting}, {what}: {len(lines)} lines, box {box_extents}, message {message_extents}", flush=True)
            sentence = "".join(lines)
            if sentence != f"'{typed}' ist kein gültiger Integerwert.":
                raise Failure(f"{setting}, {what}: the message reads {sentence!r}")
            if len(lines) < 2:
                raise Failure(f"{setting}, {what}: a text this long is shown on one line")
            for line in lines:
                if line[:1] in ("\u200D",) or (line and 0xDC00 <= ord(line[0]) <= 0xDFFF):
                    raise Failure(f"{setting}, {what}: a line starts inside a character: {line!r}")
            if what == "300 digits":
                # Every line as wide as ImageMagick sets it in the same font
                # fits the message's width: none is cut at its edge.
                width = message_extents[2] - message_extents[0]
                for line in lines[:-1]:
                    needed = int(subprocess.run(["convert", "-font", FONT, "-pointsize", str(FONT_PIXELS),
                                                 f"label:{line}", "-format", "%w", "info:"],
                                                capture_output=True, text=True, timeout=10, check=True).stdout)
                    if needed > width:
                        raise Failure(f"{setting}: a line of {len(line)} digits needs {needed} px, "
                                      f"the message is {width} px wide: it is cut")
            if not inside(box_extents, (0, 0, SCREEN_W, SCREEN_H)):
                raise Failure(f"{setting}, {what}: the box {box_extents} does not lie on the screen")
            if not inside(message_extents, box_extents):
                raise Failure(f"{setting}, {what}: the message {message_extents} reaches out of the box {box_extents}")
            ok = [a for a in a11y.descendants(box) if a11y.role(a) == "ROLE_PUSH_BUTTON"][0]
            action = ok.queryAction()
            action.doAction(next(i for i in range(action.nActions) if action.getName(i).lower() == "press"))
            until(f"the box for {what} to close", 10, lambda: alert() is None)
        app.terminate()
        app.wait(timeout=10)
    return 0


if __name__ == "__main__":
    a11y.TOTAL_SECONDS = TOTAL_SECONDS
    a11y.run(main)
