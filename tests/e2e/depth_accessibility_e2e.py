# SPDX-License-Identifier: MIT
"""The plot of the nesting depth, as assistive technology finds it: during
A(4, 1) a chart named "Verschachtelungstiefe" is on the accessibility bus,
whose description tells the current depth, the deepest reached so far and
the greatest the model knows, the current one changing between two reads a
second and a half apart and the deepest so far never falling; it lies inside the
window and the Ackermann panel, clear of every control; after Escape it is
gone.

Usage: depth_accessibility_e2e.py PROGRAM

Reuses the private X server, D-Bus session and clean-up of
accessibility_e2e.py. Every wait is bounded, the whole run too.
"""

import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accessibility_e2e as a11y  # noqa: E402
import session  # noqa: E402
from accessibility_e2e import Failure, descendants, role, step, until, xdotool  # noqa: E402

DEPTH_NAME = "Verschachtelungstiefe"
FIGURES = re.compile(r"^Tiefe ([0-9.]+); tiefste bisher ([0-9.]+); höchstens ([0-9.]+)$")
# More than the second between two changes of the description.
BETWEEN_READS_SECONDS = 1.5


def main():
    if len(sys.argv) != 2:
        print("usage: depth_accessibility_e2e.py PROGRAM", file=sys.stderr)
        return 2
    program = os.path.abspath(sys.argv[1])
    pyatspi = a11y.start_session("depth-accessibility-e2e")
    _app, _program_node, frame, controls = a11y.start_program(program, pyatspi)

    by_name = a11y.by_name(controls)
    button1 = by_name["Berechnen"][0]
    for field, text in ((by_name["n"][0], "4"), (by_name["m"][0], "1")):
        field.queryEditableText().setTextContents(text)

    def plots():
        return [a for a in descendants(frame) if a.name == DEPTH_NAME]

    def depth_read():
        """The three figures of the one plot, as numbers."""
        found = plots()
        if len(found) != 1:
            raise Failure(f"{len(found)} plots of the depth on the bus, expected 1")
        match = FIGURES.match(found[0].description)
        if match is None:
            raise Failure(f"the plot describes itself as {found[0].description!r}")
        if role(found[0]) != "ROLE_CHART":
            raise Failure(f"the plot is a {role(found[0])}, not a chart")
        return tuple(int(figure.replace(".", "")) for figure in match.groups())

    step("during A(4, 1) the plot is a chart whose description tells a changing depth")
    xdotool("mousemove", *a11y.centre(button1), "click", "1")
    until("the plot of the depth to show", 15, lambda: plots())
    first = depth_read()
    time.sleep(BETWEEN_READS_SECONDS)
    session.pump()
    second = depth_read()
    print(f"depth read {first[0]}, then {second[0]}, deepest so far {first[1]}, then {second[1]}, "
          f"greatest {first[2]}")
    if first[2] != 65536 or second[2] != 65536:
        raise Failure(f"the greatest depth of A(4, 1) is told as {first[2]} and {second[2]}, not 65.536")
    if not (first[0] <= first[1] <= second[1] <= 65536 and second[0] <= second[1]):
        raise Failure(f"the deepest so far, {first[1]} then {second[1]}, is not the deepest of the depths "
                      f"{first[0]} and {second[0]} or falls")
    if not (1 <= first[0] <= 65536 and 1 <= second[0] <= 65536):
        raise Failure(f"depths {first[0]} and {second[0]} lie outside 1 to 65.536")
    if first[0] == second[0]:
        raise Failure(f"the depth stayed at {first[0]} between two reads")

    step("the plot lies inside the window and its panel, clear of every control")

    plot = a11y.extents(plots()[0])
    window = a11y.extents(frame)
    if not (window[0] <= plot[0] and window[1] <= plot[1] and plot[2] <= window[2] and plot[3] <= window[3]):
        raise Failure(f"the plot at {plot} reaches out of the window at {window}")
    hofstadter = a11y.extents(by_name["Hofstadter-Folge"][0])
    if plot[2] > hofstadter[0]:
        raise Failure(f"the plot at {plot} reaches under the Hofstadter panel from {hofstadter[0]}")
    for accessible, (_, name, _) in zip(controls, a11y.CONTROLS):
        other = a11y.extents(accessible)
        if plot[0] < other[2] and other[0] < plot[2] and plot[1] < other[3] and other[1] < plot[3]:
            raise Failure(f"the plot at {plot} covers {name} at {other}")

    step("Escape ends the calculation and the plot with it")
    xdotool("key", "Escape")
    until("the plot to go after Escape", 5, lambda: not plots())
    return 0


if __name__ == "__main__":
    a11y.run(main)
